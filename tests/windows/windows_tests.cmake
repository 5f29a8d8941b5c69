# The Windows build's tests, run as Windows executables under Wine (the toolchain's emulator):
# every unit test of the core, the codec's fuzz seeds as a table, the Windows platform functions,
# and the executable itself.

# Unit tests that need nothing but the core and the platform back end.
set(TARVO_WINDOWS_UNIT_TESTS codec_test codec_seeds_test file_naming_test options_test random_test
    shape_list_test utf8_lossy_test)

function(tarvo_add_windows_test name file)
    add_executable(${name} ${file} ${ARGN})
    target_compile_options(${name} PRIVATE ${TARVO_WARNINGS})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
    target_link_libraries(${name} PRIVATE tarvo_common tarvo_core tarvo_platform tarvo_platform_windows GTest::gtest
                          GTest::gtest_main)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS windows TIMEOUT 240 ${tarvo_windows_test_properties})
endfunction()

foreach(name ${TARVO_WINDOWS_UNIT_TESTS})
    tarvo_add_windows_test(${name} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
endforeach()
tarvo_add_windows_test(windows_platform_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_platform_test.cpp)
target_compile_definitions(windows_platform_test PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(windows_platform_test PRIVATE shell32)

# The executable under Wine: the client by default; the technician by option and by file name.
set(tecnico_exe ${CMAKE_CURRENT_BINARY_DIR}/name/Tarvo-Tecnico.exe)
add_custom_command(OUTPUT ${tecnico_exe}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvo> ${tecnico_exe}
    DEPENDS tarvo)
add_custom_target(tarvo_named_copy ALL DEPENDS ${tecnico_exe})
add_test(NAME TarvoExe.ClientWindowOpensAndCloses
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/client_exe_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            $<TARGET_FILE:tarvo>)
set_tests_properties(TarvoExe.ClientWindowOpensAndCloses PROPERTIES LABELS windows TIMEOUT 150
    RESOURCE_LOCK tarvo_wine_display)
# The technician's role by option and by file name: tech_window_wine_test below opens its window.
# A window that cannot be made: the reason on the error output, or in a message box when there is
# none, and exit code 1. Both show windows (or try to) on the one Wine desktop.
foreach(startup_case error-output message-box)
    add_test(NAME TarvoExe.StartupFailure.${startup_case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/startup_failure_test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                $<TARGET_FILE:tarvo> ${startup_case})
    set_tests_properties(TarvoExe.StartupFailure.${startup_case} PROPERTIES LABELS windows TIMEOUT 150
        ENVIRONMENT "TARVO_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts" RESOURCE_LOCK tarvo_wine_display)
endforeach()

# The manifest inside the executable, read back from its resource section on the build machine.
find_program(TARVO_OBJDUMP ${TARVO_MINGW_HOST}-objdump REQUIRED)
add_test(NAME TarvoExe.EmbedsTheManifestIconAndVersion
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TARVO_OBJDUMP} -DEXE=$<TARGET_FILE:tarvo>
            -DMANIFEST=${CMAKE_SOURCE_DIR}/windows/tarvo.manifest
            -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/embedded_manifest_test.cmake)
set_tests_properties(TarvoExe.EmbedsTheManifestIconAndVersion PROPERTIES LABELS windows TIMEOUT 60)
# The file as it ships: its subsystem, its symbols kept apart, its import table.
foreach(check subsystem symbols imports)
    add_test(NAME TarvoExe.File.${check}
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TARVO_OBJDUMP} -DEXE=$<TARGET_FILE:tarvo> -DCHECK=${check}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/executable_file_test.cmake)
    set_tests_properties(TarvoExe.File.${check} PROPERTIES LABELS windows TIMEOUT 60)
endforeach()

# --- The clipboard and the dialogs (the Win32 back end shared by both roles) ---
# The clipboard under Wine, and the question and the file chooser answered with the keyboard on
# the X display that scripts/test-windows starts (xdotool drives Wine's windows there).
# The clipboard is one for the whole Wine session: its tests take turns with every other test that
# uses it (RESOURCE_LOCK tarvo_wine_clipboard).
add_executable(windows_clipboard_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_clipboard_test.cpp)
target_compile_options(windows_clipboard_test PRIVATE ${TARVO_WARNINGS})
target_compile_definitions(windows_clipboard_test PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(windows_clipboard_test PRIVATE tarvo_core tarvo_platform tarvo_platform_windows user32
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(windows_clipboard_test
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS windows TIMEOUT 60 RESOURCE_LOCK tarvo_wine_clipboard)

add_executable(windows_dialog_probe ${CMAKE_CURRENT_SOURCE_DIR}/windows/dialog_probe.cpp)
target_compile_options(windows_dialog_probe PRIVATE ${TARVO_WARNINGS})
target_compile_definitions(windows_dialog_probe PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(windows_dialog_probe PRIVATE tarvo_core tarvo_platform tarvo_platform_windows ole32)
foreach(dialog_case ask-return ask-n ask-escape ask-closed choose-one choose-several choose-cancel)
    add_test(NAME WindowsDialogs.${dialog_case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/dialog_keyboard_test.sh
                ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:windows_dialog_probe> ${dialog_case})
    # One display for all: the keys go to whichever window has the focus.
    set_tests_properties(WindowsDialogs.${dialog_case}
        PROPERTIES LABELS windows TIMEOUT 120 SKIP_RETURN_CODE 77 RESOURCE_LOCK tarvo_wine_display)
endforeach()

# ---- The client's Windows back end: capture, monitors, input, DPI, TLS trust ----
# GUI cases need an X display for Wine (Xvfb).
set(TARVO_WINDOWS_CLIENT_TEST_LIBRARIES tarvo_client)
target_link_libraries(utf8_lossy_test PRIVATE ${TARVO_WINDOWS_CLIENT_TEST_LIBRARIES})
# Grabs, pointer moves and keys on the one Wine desktop: nothing else may show or type meanwhile.
set(tarvo_windows_test_properties RESOURCE_LOCK tarvo_wine_display)
tarvo_add_windows_test(windows_client_core_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_client_core_test.cpp)
unset(tarvo_windows_test_properties)
target_sources(windows_client_core_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_test_window.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_gui_probe.cpp)
target_compile_definitions(windows_client_core_test PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(windows_client_core_test PRIVATE ${TARVO_WINDOWS_CLIENT_TEST_LIBRARIES} gdi32 user32)

set(tls_certificates_header ${CMAKE_CURRENT_BINARY_DIR}/generated/tls_test_certificates.hpp)
add_custom_command(OUTPUT ${tls_certificates_header}
    COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/tls_test_certificates
            -DOUT=${tls_certificates_header} -P ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_tls_test_certificates.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/make_tls_test_certificates.cmake
    COMMENT "Making the TLS test certificates")
tarvo_add_windows_test(windows_trust_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_trust_test.cpp)
target_sources(windows_trust_test PRIVATE ${tls_certificates_header})
target_compile_definitions(windows_trust_test PRIVATE UNICODE _UNICODE)
target_link_libraries(windows_trust_test PRIVATE tarvo_win_boost tarvo_win_openssl crypt32)

# The capture + encode pass measured under Wine (bench/capture_encode_pass.cpp; not a test).
add_executable(capture_encode_pass ${CMAKE_SOURCE_DIR}/bench/capture_encode_pass.cpp)
target_compile_options(capture_encode_pass PRIVATE ${TARVO_WARNINGS})
target_include_directories(capture_encode_pass PRIVATE ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(capture_encode_pass PRIVATE ${TARVO_WINDOWS_CLIENT_TEST_LIBRARIES})

# ---- The technician under Wine ----------------------------------------------------------------
# The technician's headless tests (TechApp::update with a real ImGui context and the Windows back
# end's fonts), its state and input rules, and the key layout rules.
set(TARVO_WINDOWS_TECH_TESTS tech_app_test tech_drawing_tools_test tech_input_forwarding_test
    tech_state_test tech_view_rules_test gui_keys_test)
foreach(name ${TARVO_WINDOWS_TECH_TESTS})
    tarvo_add_windows_test(${name} ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/support/headless_gui.cpp)
    target_link_libraries(${name} PRIVATE tarvo_tech)
    target_compile_definitions(${name} PRIVATE TARVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()

# The technician's window under Wine on an X display (DISPLAY): started by option and by file name,
# a client's card, a session started by a click, the client's screen and keys, a file from the
# system's chooser, clipboard text both ways.
# Screenshots go to build/windows/artifacts/.
# They move the one pointer and type on the one keyboard: nothing else runs beside them.
add_executable(tech_window_wine_test ${CMAKE_CURRENT_SOURCE_DIR}/windows/tech_window_wine_test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/ws_test_client.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/test_jpeg.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/support/free_tcp_port.cpp)
target_compile_options(tech_window_wine_test PRIVATE ${TARVO_WARNINGS})
target_include_directories(tech_window_wine_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tech_window_wine_test PRIVATE tarvo_core tarvo_platform tarvo_platform_windows
                      tarvo_win_boost tarvo_win_turbojpeg user32 gdi32 GTest::gtest GTest::gtest_main)
gtest_discover_tests(tech_window_wine_test
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS windows TIMEOUT 240 RUN_SERIAL TRUE)
target_compile_definitions(tech_window_wine_test PRIVATE UNICODE _UNICODE
    TARVO_EXE="$<TARGET_FILE:tarvo>" TARVO_TECNICO_EXE="${tecnico_exe}"
    TARVO_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/artifacts")
add_dependencies(tech_window_wine_test tarvo tarvo_named_copy)

# Not a test (timing has no place in one): the technician's decode + blit of a full 1080p picture
# under Wine, to set beside tile_decode_bench's BM_ApplyFullPicture on Linux.
#   wine build/windows/tests/tech_decode_measure.exe
add_executable(tech_decode_measure ${CMAKE_SOURCE_DIR}/bench/windows/tech_decode_measure.cpp
               ${CMAKE_SOURCE_DIR}/src/client/capture/tiles.cpp
               ${CMAKE_SOURCE_DIR}/src/client/capture/jpeg_compressor.cpp)
target_compile_options(tech_decode_measure PRIVATE ${TARVO_WARNINGS})
target_include_directories(tech_decode_measure PRIVATE ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(tech_decode_measure PRIVATE tarvo_tech)

# Not a test either: the overlay's CPU for a large drawing with the real overlay window.
#   wine build/windows/tests/overlay_measure.exe
add_executable(overlay_measure ${CMAKE_SOURCE_DIR}/bench/windows/overlay_measure.cpp)
target_compile_options(overlay_measure PRIVATE ${TARVO_WARNINGS})
target_include_directories(overlay_measure PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(overlay_measure PRIVATE tarvo_client)

# ---- The client's window and overlay on Win32 ----
# Each GUI program runs under run_gui_test.sh on an X display of its own (the overlay with a
# compositor, for blending), which also keeps the screenshots the tests ask for in
# tests/windows-artefacts/. The 144 DPI run sets the prefix's LogPixels for its own run and puts
# 96 back, alone (RUN_SERIAL): every Wine program started meanwhile would read it.

set(TARVO_GUI_ARTEFACTS ${CMAKE_BINARY_DIR}/tests/windows-artefacts)
set(TARVO_GUI_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/windows/run_gui_test.sh)
foreach(name client_window_win_test overlay_win_test)
    # The application manifest makes the programs DPI-aware, as tarvo.exe is.
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/windows/${name}.cpp
                   ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_gui_probe.cpp 
                   ${CMAKE_SOURCE_DIR}/windows/tarvo.rc)
    target_compile_options(${name} PRIVATE ${TARVO_WARNINGS})
    target_compile_definitions(${name} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE tarvo_client tarvo_core tarvo_platform
                          tarvo_platform_windows GTest::gtest GTest::gtest_main)
endforeach()

function(tarvo_add_windows_gui_test name program filter)
    add_test(NAME ${name}
        COMMAND bash ${TARVO_GUI_RUNNER} ${TARVO_GUI_ARTEFACTS}/${name} ${ARGN} --
                ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}> --gtest_filter=${filter})
    # SendInput goes through the one wineserver whatever the X display: input takes turns.
    set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 180 RESOURCE_LOCK tarvo_wine_display)
endfunction()
tarvo_add_windows_gui_test(ClientWindowWin.LayoutAt96Dpi client_window_win_test
                           ClientWindowWinTest.LayoutAndTextsFollowTheSystemDpi)
tarvo_add_windows_gui_test(ClientWindowWin.LayoutAt144Dpi client_window_win_test
                           ClientWindowWinTest.LayoutAndTextsFollowTheSystemDpi --dpi 144)
set_tests_properties(ClientWindowWin.LayoutAt144Dpi PROPERTIES RUN_SERIAL TRUE)
# The technician's window at 144 and 192 DPI (at 96 it runs among tech_window_wine_test's own), on
# a display its grown window fits on.
foreach(dpi 144 192)
    tarvo_add_windows_gui_test(TechWindowWine.DpiAt${dpi} tech_window_wine_test
                               TechWindowWineDpi.TextAndLayoutFollowTheSystemDpi --dpi ${dpi} --screen 2560x1600)
    set_tests_properties(TechWindowWine.DpiAt${dpi} PROPERTIES RUN_SERIAL TRUE)
endforeach()
tarvo_add_windows_gui_test(ClientWindowWin.ButtonsAndWake client_window_win_test
                           ClientWindowWinTest.ButtonsFollowTheSessionAndSendTheirCommands:ClientWindowHostWin.*)
tarvo_add_windows_gui_test(ClientWindowWin.LongStatus client_window_win_test
                           ClientWindowWinTest.ALongStatusGrowsTheLabelAndTheWindow)
tarvo_add_windows_gui_test(OverlayWin.DrawingShowsAndClicksPass overlay_win_test OverlayWin.* --compositor)

# ---- The Linux client against this technician under Wine -----------------------------------
# The test program and the client are the Linux dev build's (scripts/test builds it first); the
# technician is this build's tarvo.exe on Wine's display. Skipped when the dev build is missing.
set(TARVO_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build/dev CACHE PATH
    "The Linux dev build whose programs the cross-system tests run")
add_test(NAME WineE2E.LinuxClientWindowsTechnician
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/linux_client_windows_tech.sh ${TARVO_LINUX_BUILD}
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tarvo> ${CMAKE_BINARY_DIR}/artifacts)
# Wine's one desktop and clipboard: nothing else shows, types or copies meanwhile.
set_tests_properties(WineE2E.LinuxClientWindowsTechnician PROPERTIES LABELS windows TIMEOUT 420
    SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

# ---- The Windows client's session with the Linux technician ------------------------------------
# tarvo.exe under Wine on the Wine display, the Linux technician (the dev preset's build) on an
# Xvfb of its own; the Linux side is tests/windows/windows_client_session.cpp. Screenshots go to
# build/windows/artifacts/.
# The window on the Wine desktop that the technician clicks and types into.
add_executable(session_input_probe ${CMAKE_CURRENT_SOURCE_DIR}/windows/session_input_probe.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_test_window.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/windows/win32_gui_probe.cpp)
target_compile_options(session_input_probe PRIVATE ${TARVO_WARNINGS})
target_compile_definitions(session_input_probe PRIVATE UNICODE _UNICODE NOMINMAX)
target_include_directories(session_input_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/windows)
target_link_libraries(session_input_probe PRIVATE gdi32 user32)
foreach(session_case CardConsentAndTheWineDesktopOnTheTechnician ClickAndTextReachAWineWindow
        APenStrokeShowsOnTheClientOverlay TheTechnicianEndsIt
        TheClientEndsIt ClipboardTextTravelsBothWays
        AFileFromTheTechnicianLandsOnTheWindowsDesktop AFileFromTheWindowsChooserReachesTheTechnician
        ASecondRequestWithinTheDayIsAcceptedWithoutAQuestion)
    add_test(NAME WindowsClientSession.${session_case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows/windows_client_session.sh ${TARVO_LINUX_BUILD}
                ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:tarvo>
                $<TARGET_FILE:session_input_probe> ${CMAKE_BINARY_DIR}/artifacts
                --gtest_filter=WindowsClientSession.${session_case})
    set_tests_properties(WindowsClientSession.${session_case} PROPERTIES LABELS windows TIMEOUT 240
        SKIP_RETURN_CODE 77 RESOURCE_LOCK "tarvo_wine_display;tarvo_wine_clipboard")
endforeach()
