# The libraries the roles use on Windows, from the prefix of static Windows libraries
# (TARVO_WINDOWS_DEPS): imported by hand, since the prefix carries no CMake files for most of them.

set(_deps ${TARVO_WINDOWS_DEPS})

# Boost header-only, through a folder that holds only a link to the Boost headers.
add_library(tarvo_win_boost INTERFACE)
target_include_directories(tarvo_win_boost SYSTEM INTERFACE ${_deps}/boost-include)
# Asio over Winsock; Windows 10 API level, no min/max macros in what the headers pull in.
target_compile_definitions(tarvo_win_boost INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
                           WIN32_LEAN_AND_MEAN)
target_link_libraries(tarvo_win_boost INTERFACE ws2_32 mswsock)

# Boost.URL compiled once from its header-only sources.
set(_boost_url_source ${CMAKE_BINARY_DIR}/generated/boost_url_src.cpp)
file(CONFIGURE OUTPUT ${_boost_url_source} CONTENT "#include <boost/url/src.hpp>\n")
add_library(tarvo_win_boost_url STATIC ${_boost_url_source})
target_link_libraries(tarvo_win_boost_url PUBLIC tarvo_win_boost)

function(tarvo_win_static_library name)
    add_library(${name} INTERFACE)
    target_include_directories(${name} SYSTEM INTERFACE ${ARGN})
endfunction()

tarvo_win_static_library(tarvo_win_openssl ${_deps}/include)
target_link_libraries(tarvo_win_openssl INTERFACE ${_deps}/lib/libssl.a ${_deps}/lib/libcrypto.a
                      ws2_32 mswsock crypt32 gdi32 user32 advapi32 bcrypt)

tarvo_win_static_library(tarvo_win_turbojpeg ${_deps}/include)
target_link_libraries(tarvo_win_turbojpeg INTERFACE ${_deps}/lib/libturbojpeg.a)

find_package(TBB CONFIG REQUIRED)

# The technician's window: GLFW, Dear ImGui with its GLFW and OpenGL 3 back ends, FreeType for the
# symbols drawn into the font atlas.
find_package(glfw3 CONFIG REQUIRED)
find_package(imgui CONFIG REQUIRED)
find_package(freetype CONFIG REQUIRED)
# imgui.h and its back ends' headers are included by their bare names.
add_library(imgui_windows INTERFACE)
target_include_directories(imgui_windows SYSTEM INTERFACE ${_deps}/include/imgui ${_deps}/include/imgui/backends)
target_link_libraries(imgui_windows INTERFACE imgui::imgui glfw opengl32 gdi32 imm32)

# Cairo's image surface over pixman, built as a static library (hence CAIRO_WIN32_STATIC_BUILD).
tarvo_win_static_library(tarvo_win_cairo ${_deps}/include/cairo ${_deps}/include/pixman-1)
target_compile_definitions(tarvo_win_cairo INTERFACE CAIRO_WIN32_STATIC_BUILD)
target_link_libraries(tarvo_win_cairo INTERFACE ${_deps}/lib/libcairo.a ${_deps}/lib/libpixman-1.a
                      gdi32)

set(TARVO_ROLE_LIBRARIES tarvo_win_boost tarvo_win_openssl TBB::tbb fmt::fmt tarvo_win_turbojpeg imgui_windows)
set(TARVO_CLIENT_LIBRARIES tarvo_win_boost_url tarvo_win_cairo)
set(TARVO_TECH_LIBRARIES)
