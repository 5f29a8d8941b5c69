# tarvo.exe as Windows users get it: a GUI-subsystem program (no console window), with an icon
# and a version resource, stripped, its symbols in tarvo.exe.debug beside it (found by debuggers
# through the .gnu_debuglink section).

set_target_properties(tarvo PROPERTIES WIN32_EXECUTABLE ON)

# The icon is drawn at build time: a blue disc with a white ring, at the sizes Explorer asks for.
find_program(TARVO_IMAGEMAGICK convert REQUIRED)
set(tarvo_generated ${CMAKE_BINARY_DIR}/generated)
set(tarvo_icon ${tarvo_generated}/tarvo.ico)
add_custom_command(OUTPUT ${tarvo_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tarvo_generated}
    COMMAND ${TARVO_IMAGEMAGICK} -size 256x256 xc:none -fill "#1565C0" -draw "circle 128,128 128,8"
            -fill none -stroke white -strokewidth 28 -draw "circle 128,128 128,62"
            -define icon:auto-resize=48,32,16 ${tarvo_icon}
    COMMENT "Drawing the executable's icon"
    VERBATIM)
configure_file(${CMAKE_SOURCE_DIR}/windows/tarvo_version.rc.in ${tarvo_generated}/tarvo_version.rc @ONLY)
target_sources(tarvo PRIVATE ${tarvo_generated}/tarvo_version.rc)
set_source_files_properties(${tarvo_generated}/tarvo_version.rc PROPERTIES OBJECT_DEPENDS ${tarvo_icon})

find_program(TARVO_OBJCOPY ${TARVO_MINGW_HOST}-objcopy REQUIRED)
add_custom_command(TARGET tarvo POST_BUILD
    COMMAND ${TARVO_OBJCOPY} --only-keep-debug $<TARGET_FILE:tarvo> $<TARGET_FILE:tarvo>.debug
    COMMAND ${TARVO_OBJCOPY} --strip-debug --strip-unneeded
            --add-gnu-debuglink=$<TARGET_FILE:tarvo>.debug $<TARGET_FILE:tarvo>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:tarvo>
    COMMENT "Keeping tarvo.exe's symbols in tarvo.exe.debug"
    VERBATIM)
