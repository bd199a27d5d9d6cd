# Per-target build settings shared by every library and program of the project.

# A class with virtual functions whose destructor is not virtual, and a function that hides
# a base class's virtual one of the same name, are faults here.
set(PELRIN_WARNINGS -Wall -Wextra -Wpedantic $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
if(PELRIN_WERROR)
    list(APPEND PELRIN_WARNINGS -Werror)
endif()

set(PELRIN_SANITIZERS "")
if(PELRIN_SANITIZE)
    set(PELRIN_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
endif()

# Warnings, hardening and (optionally) sanitizers for one of our own targets.
function(pelrin_target_defaults target)
    target_compile_options(${target} PRIVATE ${PELRIN_WARNINGS} -fstack-protector-strong
        ${PELRIN_SANITIZERS})
    if(NOT PELRIN_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
    endif()
    target_link_options(${target} PRIVATE ${PELRIN_SANITIZERS} -Wl,-z,relro -Wl,-z,now)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE -pie)
    endif()
endfunction()

# pelrin_add_gtest(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# One process per test case, so a crash or a leaked child stays with its own test.
function(pelrin_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    pelrin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelrin_test_support GTest::gtest_main
        GTest::gmock)
    set(properties TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${PELRIN_TEST_ENVIRONMENT}")
    if(ARG_LABELS)
        list(APPEND properties LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ${properties})
endfunction()

# pelrin_add_qttest(name SOURCES ... LIBS ... [TIMEOUT s]): a QtTest program run offscreen.
function(pelrin_add_qttest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 180)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    pelrin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelrin_test_support Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS gui
        ENVIRONMENT "${PELRIN_TEST_ENVIRONMENT};QT_QPA_PLATFORM=offscreen")
endfunction()

# pelrin_add_fuzzer(name SOURCES ... LIBS ... [SECONDS s]): a libFuzzer target, run briefly.
function(pelrin_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -g)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048)
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# A library that is fuzzed must carry the fuzzer's coverage instrumentation.
function(pelrin_fuzz_instrument target)
    if(PELRIN_FUZZ)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endif()
endfunction()
