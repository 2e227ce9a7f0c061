# ovra_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable registered as one CTest test.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# With OVRA_UNITY_TESTS (scripts/build.sh turns it on) the test programs are built as unity
# (jumbo) sources: a batch of test files is compiled as one unit, so the GoogleTest and library
# headers they share are parsed once per batch instead of once per file. Names local to one
# test file therefore have to be distinct across its program.
option(OVRA_UNITY_TESTS "Compile the test programs' sources in unity batches" OFF)
set(OVRA_UNITY_TEST_BATCH 8 CACHE STRING "Test files per unity batch")

function(ovra_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # Every test program logs to standard error (see base/log/test_log_environment.cpp) and
    # keeps its IPC objects apart from other programs' (base/process/test_ipc_environment.cpp).
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ovra_test_log_environment
                          ovra_test_ipc_environment GTest::gtest
                          GTest::gmock GTest::gtest_main Threads::Threads)
    # Test code is compiled for build speed: optimising it costs more time than it saves,
    # and the GoogleTest headers are parsed once per test program.
    target_compile_options(${name} PRIVATE -O0)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>)
    if(OVRA_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${OVRA_UNITY_TEST_BATCH})
    endif()
    add_test(NAME ${name} COMMAND ${name})
endfunction()

# ovra_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
# Benchmarks are built with everything but never run by CTest.
function(ovra_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
