# The Windows back end (Win32 calls only) and the libraries the Windows build uses, from the prefix
# that scripts/windows-deps builds from Debian's source packages (TARVO_WINDOWS_DEPS).

enable_language(RC)

if(NOT TARVO_WINDOWS_DEPS OR NOT IS_DIRECTORY "${TARVO_WINDOWS_DEPS}")
    message(FATAL_ERROR "TARVO_WINDOWS_DEPS must name the prefix of the Windows libraries "
                        "(scripts/setup windows builds it with scripts/windows-deps)")
endif()

# {fmt} header-only, through a folder that holds only its headers (not all of /usr/include, whose
# Linux headers would shadow mingw-w64's).
add_library(fmt_header_only INTERFACE)
target_include_directories(fmt_header_only SYSTEM INTERFACE ${TARVO_WINDOWS_DEPS}/fmt-include)
target_compile_definitions(fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS fmt_header_only)

# Every library the back end and the roles use, from the prefix.
include(cmake/windows_role_libraries.cmake)

add_library(tarvo_platform_windows STATIC ${TARVO_BACKEND_SOURCES})
target_compile_options(tarvo_platform_windows PRIVATE ${TARVO_WARNINGS})
# Windows 10 API level (LCMapStringEx, SHGetKnownFolderPath and what the later back ends call);
# no min/max macros.
target_compile_definitions(tarvo_platform_windows PRIVATE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
                           WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
target_link_libraries(tarvo_platform_windows PUBLIC imgui_windows PRIVATE freetype shell32 ole32 advapi32 bcrypt)
# The clipboard, the question box and the file-open dialog.
target_link_libraries(tarvo_platform_windows PRIVATE user32 comdlg32)
# The back end's TLS trust loading, injection and capture.
target_link_libraries(tarvo_platform_windows PRIVATE tarvo_win_openssl gdi32 crypt32)


set(TARVO_ENTRY_EXTRA_SOURCES windows/tarvo.rc)
set_source_files_properties(windows/tarvo.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/windows/tarvo.manifest)
