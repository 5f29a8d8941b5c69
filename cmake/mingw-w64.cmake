# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), tests run under Wine.
#   cmake --preset windows   (scripts/setup windows passes TARVO_WINDOWS_DEPS, the libraries' prefix)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TARVO_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TARVO_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW_HOST}-windres)

# The prefix of the Windows libraries built from Debian's sources; try_compile projects see it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_HOST})
if(TARVO_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TARVO_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Beast translation units overflow the default section count; static, so the .exe needs no
# toolchain DLLs (libwinpthread, libstdc++) next to it.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
