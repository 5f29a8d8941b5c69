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

# The GUI libraries of the technician's window: GLFW, Dear ImGui with its GLFW and OpenGL 3 back ends,
# FreeType for the symbols drawn into the font atlas.
find_package(glfw3 CONFIG REQUIRED)
find_package(imgui CONFIG REQUIRED)
find_package(freetype CONFIG REQUIRED)
find_package(TBB CONFIG REQUIRED)
find_path(TURBOJPEG_INCLUDE_DIR turbojpeg.h REQUIRED)
find_library(TURBOJPEG_LIBRARY NAMES libturbojpeg.a turbojpeg REQUIRED)
add_library(turbojpeg_static INTERFACE)
target_include_directories(turbojpeg_static SYSTEM INTERFACE ${TURBOJPEG_INCLUDE_DIR})
target_link_libraries(turbojpeg_static INTERFACE ${TURBOJPEG_LIBRARY})
# imgui.h and its back ends' headers are included by their bare names.
get_target_property(imgui_includes imgui::imgui INTERFACE_INCLUDE_DIRECTORIES)
add_library(imgui_windows INTERFACE)
target_include_directories(imgui_windows SYSTEM INTERFACE ${TARVO_WINDOWS_DEPS}/include/imgui
                           ${TARVO_WINDOWS_DEPS}/include/imgui/backends)
target_link_libraries(imgui_windows INTERFACE imgui::imgui glfw opengl32 gdi32 imm32)

# Boost.Asio and Beast header-only over Winsock, through a folder that holds only the Boost headers.
add_library(boost_headers_only INTERFACE)
target_include_directories(boost_headers_only SYSTEM INTERFACE ${TARVO_WINDOWS_DEPS}/boost-include)
target_compile_definitions(boost_headers_only INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
                           WIN32_LEAN_AND_MEAN)
target_link_libraries(boost_headers_only INTERFACE ws2_32 mswsock)

add_library(tarvo_platform_windows STATIC ${TARVO_BACKEND_SOURCES})
target_compile_options(tarvo_platform_windows PRIVATE ${TARVO_WARNINGS})
# Windows 10 API level (LCMapStringEx, SHGetKnownFolderPath and what the later back ends call);
# no min/max macros.
target_compile_definitions(tarvo_platform_windows PRIVATE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
                           WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
target_link_libraries(tarvo_platform_windows PUBLIC imgui_windows PRIVATE freetype shell32 ole32 advapi32 bcrypt)
# The clipboard, the question box and the file-open dialog.
target_link_libraries(tarvo_platform_windows PRIVATE user32 comdlg32)
# The roles' headers, for the entry's stand-in of the client role that Windows does not have yet.
target_include_directories(tarvo_platform_windows PRIVATE ${CMAKE_SOURCE_DIR}/src)

# The technician role is built; the client's back ends are not there yet: the executable holds the
# entry, the core, the technician and the platform back end, and ends with a message when the
# client is asked for.
set(TARVO_WITH_ROLES OFF)
set(TARVO_WITH_TECH ON)
set(TARVO_ROLE_LIBRARIES boost_headers_only TBB::tbb fmt::fmt turbojpeg_static imgui_windows)
set(TARVO_TECH_LIBRARIES)
set(TARVO_ENTRY_SOURCES src/main.cpp)
set(TARVO_ENTRY_EXTRA_SOURCES windows/tarvo.rc)
set(TARVO_ENTRY_LIBRARIES tarvo_tech tarvo_core tarvo_platform tarvo_platform_windows)
set_source_files_properties(windows/tarvo.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/windows/tarvo.manifest)
