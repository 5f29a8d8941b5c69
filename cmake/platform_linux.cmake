# The Linux/X11 back end and the libraries the roles use on Linux, all from Debian's packages.

find_package(PkgConfig REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS url)
find_package(OpenSSL REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenGL REQUIRED)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xrandr xfixes xtst xcomposite xrender)
pkg_check_modules(XCBLIBS REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-randr xcb-xfixes xcb-composite xcb-render xcb-renderutil xcb-damage)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

# Debian ships the ImGui back ends as sources; they are compiled here, outside our warning flags.
set(IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(imgui_backends STATIC
    ${IMGUI_BACKENDS_DIR}/imgui_impl_glfw.cpp
    ${IMGUI_BACKENDS_DIR}/imgui_impl_opengl3.cpp)
target_include_directories(imgui_backends SYSTEM PUBLIC /usr/include/imgui/backends)
# The bundled GL loader of Debian's 1.86 writes one entry past its table; the system's GL
# prototypes serve instead.
target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM GL_GLEXT_PROTOTYPES)
target_compile_options(imgui_backends PRIVATE -include GL/gl.h)
target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})

# Only this target sees the toolkits' headers; what links it gets their libraries, not their include
# paths.
# Tests that drive X, GTK or the back end's own classes link tarvo_toolkits themselves.
add_library(tarvo_toolkits INTERFACE)
target_link_libraries(tarvo_toolkits INTERFACE
    PkgConfig::X11LIBS PkgConfig::XCBLIBS PkgConfig::GTK PkgConfig::CAIRO PkgConfig::FONTCONFIG PkgConfig::FREETYPE
    imgui_backends)
add_library(tarvo_platform_linux STATIC ${TARVO_BACKEND_SOURCES})
target_compile_options(tarvo_platform_linux PRIVATE ${TARVO_WARNINGS})
target_link_libraries(tarvo_platform_linux PUBLIC PkgConfig::IMGUI PRIVATE tarvo_toolkits OpenSSL::SSL)

set(TARVO_ROLE_LIBRARIES Boost::headers OpenSSL::SSL OpenSSL::Crypto TBB::tbb fmt::fmt PkgConfig::TURBOJPEG
    PkgConfig::IMGUI)
set(TARVO_CLIENT_LIBRARIES Boost::url PkgConfig::CAIRO)
set(TARVO_TECH_LIBRARIES)
