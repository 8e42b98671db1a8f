# Coverage-guided fuzz targets (libFuzzer). Only built with -DORVU_FUZZ=ON and
# clang; scripts/fuzz.sh runs every target (the test command builds them in its sanitizer
# build, beside the tests).
#
#   orvu_add_fuzzer(name SOURCES ... LIBS ... [DICT file])
#
# Each target's source defines LLVMFuzzerTestOneInput and may write its own
# seed corpus: when ORVU_FUZZ_SEEDS names a folder, LLVMFuzzerInitialize writes
# the seeds there and exits (see orvu_fuzz_seeds.h).
option(ORVU_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(ORVU_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVU_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    set(ORVU_FUZZ_MANIFEST ${CMAKE_BINARY_DIR}/fuzzers.txt)
    file(WRITE ${ORVU_FUZZ_MANIFEST} "")
    add_custom_target(orvu_fuzzers)
endif()

function(orvu_add_fuzzer name)
    if(NOT ORVU_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "DICT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(orvu_fuzzers ${name})
    set(dict "")
    if(F_DICT)
        get_filename_component(dict ${F_DICT} ABSOLUTE)
    endif()
    file(APPEND ${ORVU_FUZZ_MANIFEST} "${name}|${CMAKE_BINARY_DIR}/fuzz/${name}|${dict}\n")
endfunction()
