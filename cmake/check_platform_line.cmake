# Fails when a core, role or neutral platform source includes a toolkit or operating-system header,
# or a back end's own header: only src/platform/<system>/ and the shared glfw/ may do that. Linking alone does not stop
# it, since some of those headers sit in the compiler's default include path.
#   cmake -DFILE_LIST=<file with one source path a line> [-DSTAMP=<file>] -P check_platform_line.cmake

# Lower-case prefixes of an included name (the check lower-cases the line: Windows headers are
# spelled either way).
set(forbidden_prefixes
    "x11/" "xcb/" "gtk/" "gdk/" "gdk-pixbuf/" "glib" "gio/" "gobject/" "glfw/" "fontconfig/" "ft2build.h"
    "freetype/" "gl/" "cairo-xlib" "cairo-xcb" "windows.h" "winsock2.h" "ws2tcpip.h" "mswsock.h"
    "shlobj.h" "shellapi.h" "winuser.h" "wingdi.h" "winbase.h" "winnt.h" "windef.h" "commdlg.h"
    "commctrl.h" "shobjidl.h" "objbase.h" "wincrypt.h" "bcrypt.h" "knownfolders.h" "dwmapi.h"
    "shellscalingapi.h" "imm.h" "platform/linux/" "platform/windows/" "platform/glfw/")

if(NOT DEFINED FILE_LIST)
    message(FATAL_ERROR "FILE_LIST is not set")
endif()
file(STRINGS "${FILE_LIST}" sources)

set(violations "")
foreach(source IN LISTS sources)
    if(source STREQUAL "")
        continue()
    endif()
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        string(TOLOWER "${line}" lower)
        if(NOT lower MATCHES "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        foreach(prefix IN LISTS forbidden_prefixes)
            string(FIND "${included}" "${prefix}" at)
            if(at EQUAL 0)
                string(STRIP "${line}" shown)
                string(APPEND violations "  ${source}: ${shown}\n")
                break()
            endif()
        endforeach()
    endforeach()
endforeach()

if(NOT violations STREQUAL "")
    message(FATAL_ERROR
        "Only a platform back end (src/platform/linux/, windows/, glfw/) may include a toolkit "
        "or system header; these core or role sources do:\n${violations}")
endif()
if(DEFINED STAMP)
    file(TOUCH "${STAMP}")
endif()
