# The Windows build's tests, run as Windows executables under Wine (the toolchain's emulator):
# every unit test of the core, the codec's fuzz seeds as a table, the Windows platform functions,
# and the executable itself.

# Unit tests that need nothing but the core and the platform back end.
set(TARVO_WINDOWS_UNIT_TESTS codec_test codec_seeds_test file_naming_test options_test random_test
    shape_list_test utf8_lossy_test)

function(tarvo_add_windows_test name file)
    add_executable(${name} ${file})
    target_compile_options(${name} PRIVATE ${TARVO_WARNINGS})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE tarvo_core tarvo_platform tarvo_platform_windows GTest::gtest
                          GTest::gtest_main)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS windows TIMEOUT 240)
endfunction()

foreach(name ${TARVO_WINDOWS_UNIT_TESTS})
    tarvo_add_windows_test(${name} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
endforeach()
tarvo_add_windows_test(windows_platform_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_platform_test.cpp)
target_compile_definitions(windows_platform_test PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(windows_platform_test PRIVATE shell32)

# The executable under Wine: it starts, picks the role from its options and from its own file name,
# and ends with the message that the role is not there yet instead of crashing.
set(tecnico_exe ${CMAKE_CURRENT_BINARY_DIR}/name/Tarvo-Tecnico.exe)
add_custom_command(OUTPUT ${tecnico_exe}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvo> ${tecnico_exe}
    DEPENDS tarvo)
add_custom_target(tarvo_named_copy ALL DEPENDS ${tecnico_exe})
add_test(NAME TarvoExe.ClientRoleByDefault COMMAND tarvo)
add_test(NAME TarvoExe.TechnicianRoleByOption COMMAND tarvo --nome x --tecnico)
add_test(NAME TarvoExe.TechnicianRoleByFileName COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${tecnico_exe})
set_tests_properties(TarvoExe.ClientRoleByDefault PROPERTIES PASS_REGULAR_EXPRESSION "o papel de cliente ainda")
set_tests_properties(TarvoExe.TechnicianRoleByOption TarvoExe.TechnicianRoleByFileName
    PROPERTIES PASS_REGULAR_EXPRESSION "o papel de técnico ainda")
set_tests_properties(TarvoExe.ClientRoleByDefault TarvoExe.TechnicianRoleByOption TarvoExe.TechnicianRoleByFileName
    PROPERTIES LABELS windows TIMEOUT 60)

# The manifest inside the executable, read back from its resource section on the build machine.
find_program(TARVO_OBJDUMP ${TARVO_MINGW_HOST}-objdump REQUIRED)
add_test(NAME TarvoExe.EmbedsTheManifestAsItsOnlyResource
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TARVO_OBJDUMP} -DEXE=$<TARGET_FILE:tarvo>
            -DMANIFEST=${CMAKE_SOURCE_DIR}/windows/tarvo.manifest
            -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/embedded_manifest_test.cmake)
set_tests_properties(TarvoExe.EmbedsTheManifestAsItsOnlyResource PROPERTIES LABELS windows TIMEOUT 60)

# ---- The client's window and overlay on Win32 (win-client-gui) ----
# Each GUI program runs under run_gui_test.sh on an X display of its own (the overlay with a
# compositor, for blending), which also keeps the screenshots the tests ask for in
# tests/windows-artefacts/. The 144 DPI run sets the prefix's LogPixels for its own run and puts
# 96 back, alone (RUN_SERIAL): every Wine program started meanwhile would read it.
set(TARVO_CLIENT_GUI_ROLE_SOURCES)
set(TARVO_CLIENT_GUI_ROLE_LIBRARIES)
if(TARVO_WITH_ROLES)
    set(TARVO_CLIENT_GUI_ROLE_LIBRARIES tarvo_client)
else()
    # Until the client role links on Windows: the role files these tests run.
    foreach(file client_shared.cpp input/input_queue.cpp outgoing_queue.cpp
                 overlay/overlay_queue.cpp overlay/overlay_thread.cpp overlay/overlay_state.cpp
                 overlay/overlay_canvas.cpp overlay/overlay_footprint_rects.cpp
                 window/client_window.cpp window/client_window_layout.cpp)
        list(APPEND TARVO_CLIENT_GUI_ROLE_SOURCES ${CMAKE_SOURCE_DIR}/src/client/${file})
    endforeach()
    add_library(tarvo_client_gui_cairo INTERFACE)
    target_include_directories(tarvo_client_gui_cairo SYSTEM INTERFACE ${TARVO_WINDOWS_DEPS}/include/cairo)
    target_compile_definitions(tarvo_client_gui_cairo INTERFACE CAIRO_WIN32_STATIC_BUILD)
    # The canvas uses M_PI, which mingw's strict C++ mode hides without this.
    target_compile_definitions(tarvo_client_gui_cairo INTERFACE _USE_MATH_DEFINES)
    target_link_libraries(tarvo_client_gui_cairo INTERFACE ${TARVO_WINDOWS_DEPS}/lib/libcairo.a
                          ${TARVO_WINDOWS_DEPS}/lib/libpixman-1.a)
    add_library(tarvo_client_gui_boost INTERFACE)
    target_include_directories(tarvo_client_gui_boost SYSTEM INTERFACE ${TARVO_WINDOWS_DEPS}/boost-include)
    target_link_libraries(tarvo_client_gui_boost INTERFACE ws2_32 mswsock)
    set(TARVO_CLIENT_GUI_ROLE_LIBRARIES tarvo_client_gui_cairo tarvo_client_gui_boost)
endif()

set(TARVO_GUI_ARTEFACTS ${CMAKE_BINARY_DIR}/tests/windows-artefacts)
set(TARVO_GUI_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_gui_test.sh)
foreach(name client_window_win_test overlay_win_test)
    # The application manifest makes the programs DPI-aware, as tarvo.exe is.
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/windows/${name}.cpp
                   ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_gui_probe.cpp ${TARVO_CLIENT_GUI_ROLE_SOURCES}
                   ${CMAKE_SOURCE_DIR}/windows/tarvo.rc)
    target_compile_options(${name} PRIVATE ${TARVO_WARNINGS})
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${TARVO_CLIENT_GUI_ROLE_LIBRARIES} tarvo_core tarvo_platform
                          tarvo_platform_windows GTest::gtest GTest::gtest_main)
endforeach()

function(tarvo_add_windows_gui_test name program filter)
    add_test(NAME ${name}
        COMMAND bash ${TARVO_GUI_RUNNER} ${TARVO_GUI_ARTEFACTS}/${name} ${ARGN} --
                ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}> --gtest_filter=${filter})
    set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 180)
endfunction()
tarvo_add_windows_gui_test(ClientWindowWin.LayoutAt96Dpi client_window_win_test
                           ClientWindowWinTest.LayoutAndTextsFollowTheSystemDpi)
tarvo_add_windows_gui_test(ClientWindowWin.LayoutAt144Dpi client_window_win_test
                           ClientWindowWinTest.LayoutAndTextsFollowTheSystemDpi --dpi 144)
set_tests_properties(ClientWindowWin.LayoutAt144Dpi PROPERTIES RUN_SERIAL TRUE)
tarvo_add_windows_gui_test(ClientWindowWin.ButtonsAndWake client_window_win_test
                           ClientWindowWinTest.ButtonsFollowTheSessionAndSendTheirCommands:ClientWindowHostWin.*)
tarvo_add_windows_gui_test(OverlayWin.DrawingShowsAndClicksPass overlay_win_test OverlayWin.* --compositor)
