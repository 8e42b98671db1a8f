# The long tests' wall times in seconds (a plain build, ctest -j4 on two cores), as their COST.
# ctest starts tests in descending COST, and a fresh build has no times of earlier runs: without
# these the long tests start in the order they are declared, some of them near the end, and the
# run then waits for them alone. The browser suites take turns on one lock and need the player
# installed first, so the installer and the suites cost what they cost together. A name that is
# no longer a test is passed over. Refresh a figure when a test's time changes much.
set(ORVU_TEST_SECONDS
    lumod_process.test_lumod_design_loads 158
    lumod_process.test_lumod_faults 142
    lumod_lutsets.on_air 114
    run_command_loads 96
    tetherd_test_kermit 57
    portad_rest_login 50
    tetherd_test_daemon 32
    FlashDumpTest.EdidAsIntelHexReadByIntelhex 26
    knobd_with_portad 25
    lumod_velia.end_to_end 22
    portadlibrary_daemon 22
    lumod_engines.end_to_end 19
    lumod_videosetup.end_to_end 18
    knobd_daemon.Led 17
    lumod_process.test_lumod_rest 16
    portad_rest_openapi 15
    tetherd_test_portad 15
    knobd_daemon.ResetKey 15
    lumod_lutdevice.grab_and_triplet 13
    lumod_process.test_lumod_websocket_memory 13
    lumod_process.test_lumod_portad 13
    portad_rest_http 32
    portad_rest_crowds 26
    portad_rest_downloads 10
    PresetTest.SavedDynamicLutsGoToLumodAtStartUp 12
    tetherd_test_protocol 11
    FlashDumpTest.SRecordsOfASmallChipPassSrecordsChecks 11
    run_command 17
    run_command_faults 20
    knobd_daemon.PowerKey 10
    lumod_lutdevice.end_to_end 9
    lumod_monitors.end_to_end 9
    lumod_process.test_lumod_startup 8
)
# The browser suites, installer first: about 190 s together, so they come before the rest.
set(ORVU_BROWSER_SECONDS 190)
set(ORVU_BROWSER_SUITES webui_install_playwright webui_login webui_stages webui_daemon
    webui_loading webui_settings webui_pages webui_library webui_crosssite webui_designtrouble)

list(LENGTH ORVU_TEST_SECONDS n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ORVU_TEST_SECONDS ${i} name)
    list(GET ORVU_TEST_SECONDS ${j} seconds)
    set_tests_properties(${name} PROPERTIES COST ${seconds})
endforeach()
set(cost ${ORVU_BROWSER_SECONDS})
foreach(name ${ORVU_BROWSER_SUITES})
    set_tests_properties(${name} PROPERTIES COST ${cost})
    math(EXPR cost "${cost} - 1")
endforeach()
