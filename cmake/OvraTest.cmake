# The test programs and benchmarks. With OVRA_TESTS off (the main command's build, see
# scripts/run_installer.sh) none of them is configured, and neither GoogleTest, Google
# Benchmark nor the libraries the benchmarks measure against need to be installed.
option(OVRA_TESTS "Configure the test programs and benchmarks" ON)
if(OVRA_TESTS)
    find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

# With OVRA_UNITY_TESTS (scripts/build.sh turns it on) the test programs are built as unity
# (jumbo) sources: a batch of test files is compiled as one unit, so the GoogleTest and library
# headers they share are parsed once per batch instead of once per file. Names local to one
# test file therefore have to be distinct across its program.
# Larger batches parse those headers fewer times; 32 files make most test programs one or two
# units.
option(OVRA_UNITY_TESTS "Compile the test programs' sources in unity batches" OFF)
set(OVRA_UNITY_TEST_BATCH 32 CACHE STRING "Test files per unity batch")

# One precompiled header for every test program: the GoogleTest headers are the same for all
# of them, and a copy per program took a sixth of the build's time. It is compiled as the test
# programs are (an executable's position-independent code, -O0), which it must be to be used.
if(OVRA_TESTS)
    # Written only when it differs, so that a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ovra_test_pch_main.cpp
         CONTENT "int main() { return 0; }\n")
    add_executable(ovra_test_pch ${CMAKE_BINARY_DIR}/ovra_test_pch_main.cpp)
    target_link_libraries(ovra_test_pch PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    target_compile_options(ovra_test_pch PRIVATE -O0)
    target_precompile_headers(ovra_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string>
                              <vector>)
endif()

# Every test has a time limit of its own (the TIMEOUT property, which ctest's --timeout does
# not override): three times what the test took in a whole run of the test command (ctest -j8)
# on a machine whose other work already kept every core busy (load 25 on 8 cores), rounded up
# to half minutes, at least a minute. So it passes on a machine three times oversubscribed
# and more, and a hung test still ends. A sanitized build runs several times slower
# (ThreadSanitizer most), so its limits are longer.
set(OVRA_TEST_TIME_FACTOR 1)
if(OVRA_SANITIZE)
    set(OVRA_TEST_TIME_FACTOR 8)
endif()

# ovra_set_test_timeout(<test> <seconds>)
# The test's time limit: the seconds given, times the build's factor.
function(ovra_set_test_timeout test seconds)
    math(EXPR limit "${seconds} * ${OVRA_TEST_TIME_FACTOR}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
endfunction()

# ovra_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DEFINITIONS <defines...>]
#               [DEPENDS <targets...>] [TIMEOUT <seconds>] [PROCESSORS <n>])
# One GoogleTest executable registered as one CTest test; DEPENDS are targets it needs built
# before it runs (programs or plugins it loads by path). TIMEOUT is its time limit (60 s when
# not given), sized as said above. PROCESSORS is what it claims of ctest's jobs (see
# scripts/run_tests.sh): 2 for a test that computes all along. Nothing without OVRA_TESTS.
function(ovra_add_test name)
    if(NOT OVRA_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    # Every test program logs to standard error (see base/log/test_log_environment.cpp) and
    # keeps its IPC objects apart from other programs' (base/process/test_ipc_environment.cpp).
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ovra_test_log_environment
                          ovra_test_ipc_environment GTest::gtest
                          GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    # Test code is compiled for build speed: optimising it costs more time than it saves,
    # and the GoogleTest headers are parsed once for all test programs.
    target_compile_options(${name} PRIVATE -O0)
    target_precompile_headers(${name} REUSE_FROM ovra_test_pch)
    if(OVRA_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                              UNITY_BUILD_BATCH_SIZE ${OVRA_UNITY_TEST_BATCH})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    ovra_set_test_timeout(${name} ${ARG_TIMEOUT})
    if(ARG_PROCESSORS)
        set_tests_properties(${name} PROPERTIES PROCESSORS ${ARG_PROCESSORS})
    endif()
    # Mesa's software renderer (llvmpipe) draws the test windows with a thread per processor
    # by default; the windows are small, and on a busy machine every frame would wait until
    # all those threads had been scheduled. One drawing thread does the work.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT LP_NUM_THREADS=1)
endfunction()

# ovra_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>] [PACKAGES <packages...>])
# Benchmarks are built with everything but never run by CTest. PACKAGES are found (required)
# for the benchmark alone: the libraries it measures against. Nothing without OVRA_TESTS.
function(ovra_add_benchmark name)
    if(NOT OVRA_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PACKAGES" ${ARGN})
    find_package(benchmark REQUIRED)
    foreach(package ${ARG_PACKAGES})
        find_package(${package} REQUIRED)
    endforeach()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
