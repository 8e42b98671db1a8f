# The anatomy every lumod part folder shares, written once: its sources in lumod's core
# library, its test program, a test build of lumod with stand-ins (a probe) and its end-to-end
# test beside the real portad on the simulated board.

set(LUMOD_PROBE_MAIN ${CMAKE_SOURCE_DIR}/src/lumod/core/test/probe/probe_main.cpp)
set(LUMOD_PROBE_INCLUDE ${CMAKE_SOURCE_DIR}/src/lumod/core/test/probe)
# Linked into every lumod test program: a runtime folder of the process's own, and the crashing
# thread's stack on standard error.
set(LUMOD_TEST_PROCESS_SOURCES ${CMAKE_SOURCE_DIR}/src/lumod/core/test/own_runtime_folder.cpp
    ${CMAKE_SOURCE_DIR}/src/lumod/core/test/crash_stack.cpp)

# lumod_part_sources([LIBS lib...]): the folder's *.cpp into lumodcore, its headers public,
# and what they link.
function(lumod_part_sources)
    cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    target_sources(lumodcore PRIVATE ${sources})
    target_include_directories(lumodcore PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    if(P_LIBS)
        target_link_libraries(lumodcore PUBLIC ${P_LIBS})
    endif()
endfunction()

# lumod_part_tests(name [SOURCES extra...] [INCLUDES dir...] [DEFINES def...] [LIBS lib...]):
# the gtest program of test/*.cpp against lumodcore and the simulated board, when both exist.
function(lumod_part_tests name)
    if(NOT ORVU_BUILD_TESTS OR NOT TARGET kvx3sim)
        return()
    endif()
    cmake_parse_arguments(P "" "" "SOURCES;INCLUDES;DEFINES;LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/*.cpp)
    if(NOT tests)
        return()
    endif()
    set_source_files_properties(${LUMOD_TEST_PROCESS_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    orvu_add_gtest(${name} SOURCES ${tests} ${P_SOURCES} ${LUMOD_TEST_PROCESS_SOURCES}
        LIBS lumodcore kvx3sim ${P_LIBS})
    if(P_INCLUDES)
        target_include_directories(${name} PRIVATE ${P_INCLUDES})
    endif()
    if(P_DEFINES)
        target_compile_definitions(${name} PRIVATE ${P_DEFINES})
    endif()
endfunction()

# lumod_part_probe(name source [FOR_BENCH]): lumod with the stand-ins of `source`, in bin/;
# FOR_BENCH builds it for the benchmarks too.
function(lumod_part_probe name source)
    cmake_parse_arguments(P "FOR_BENCH" "" "" ${ARGN})
    if(NOT ORVU_BUILD_TESTS AND NOT (P_FOR_BENCH AND ORVU_BUILD_BENCH))
        return()
    endif()
    add_executable(${name} ${source} ${LUMOD_PROBE_MAIN})
    target_include_directories(${name} PRIVATE ${LUMOD_PROBE_INCLUDE})
    target_link_libraries(${name} PRIVATE lumodcore)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# lumod_part_end_to_end(name module LUMOD target [ENV var=value...] [NEEDS target...]): the
# Python module in test/ run by Debian's python3 beside portad and the board tool, with
# LUMOD_BIN the given lumod build.
function(lumod_part_end_to_end name module)
    cmake_parse_arguments(P "" "LUMOD" "ENV;NEEDS" ${ARGN})
    if(NOT ORVU_BUILD_TESTS OR NOT TARGET kvx3sim_tool OR NOT TARGET portad)
        return()
    endif()
    foreach(needed ${P_NEEDS})
        if(NOT TARGET ${needed})
            return()
        endif()
    endforeach()
    add_test(NAME ${name}
        COMMAND /usr/bin/python3 -m unittest -v ${module}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/test)
    set(env "LUMOD_BIN=$<TARGET_FILE:${P_LUMOD}>" "KVX3SIM_BIN=$<TARGET_FILE:kvx3sim_tool>"
        "PORTAD_BIN=$<TARGET_FILE:portad>" ${P_ENV} "PYTHONDONTWRITEBYTECODE=1" "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${env}")
endfunction()
