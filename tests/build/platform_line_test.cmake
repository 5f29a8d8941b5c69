# The platform-line check fails the build for each way a core or role source can reach a toolkit or
# system header, and lets through what the core and the roles may include.
#   cmake -DCHECK=<check_platform_line.cmake> -DWORK=<scratch folder> -P platform_line_test.cmake

set(caught
    "#include <X11/Xlib.h>"
    "#include <xcb/xcb.h>"
    "#  include \"gtk/gtk.h\""
    "#include <gdk/gdkx.h>"
    "#include <glib.h>"
    "#include <glib-object.h>"
    "#include <GLFW/glfw3.h>"
    "#include <fontconfig/fontconfig.h>"
    "#include <windows.h>"
    "#include <Windows.h>"
    "#include <winsock2.h>"
    "#include <ShlObj.h>"
    "\t#\tinclude <X11/extensions/XTest.h>"
    "#include \"platform/linux/gtk_thread.hpp\""
    "#include \"platform/windows/wide_text.hpp\"")
set(allowed
    "#include <cairo.h>"
    "#include <imgui.h>"
    "#include <boost/asio/ip/tcp.hpp>"
    "#include \"platform/known_folders.hpp\""
    "// draws like X11/Xlib.h would, without #include <X11/Xlib.h>"
    "const char* text = \"#include <windows.h>\";")

file(MAKE_DIRECTORY "${WORK}")
set(failures "")
function(run_check line expect_caught)
    string(MD5 tag "${line}")
    set(source "${WORK}/role_${tag}.cpp")
    file(WRITE "${source}" "#include <string>\n${line}\nint role_function();\n")
    file(WRITE "${WORK}/list_${tag}.txt" "${WORK}/good.hpp\n${source}\n")
    file(WRITE "${WORK}/good.hpp" "#pragma once\n#include <vector>\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DFILE_LIST=${WORK}/list_${tag}.txt -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect_caught)
        if(result EQUAL 0 OR NOT err MATCHES "role_${tag}\\.cpp")
            set(failures "${failures}  not caught: ${line}\n" PARENT_SCOPE)
        endif()
    elseif(NOT result EQUAL 0)
        set(failures "${failures}  refused: ${line}\n${err}\n" PARENT_SCOPE)
    endif()
endfunction()

foreach(line IN LISTS caught)
    run_check("${line}" TRUE)
endforeach()
foreach(line IN LISTS allowed)
    run_check("${line}" FALSE)
endforeach()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "platform-line check:\n${failures}")
endif()
message(STATUS "platform-line check: every toolkit include caught, every allowed include passed")
