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

# pelrin_add_fuzzer(fuzz_some_parser LIBS ... [SECONDS s]): the libFuzzer target of
# SomeParserFuzzer.cpp in the calling folder, run briefly; LIBS are the libraries it tests,
# instrumented (pelrin_fuzz_instrument), never their sources compiled in again.
function(pelrin_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SECONDS" "LIBS" ${ARGN})
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    if(NOT name MATCHES "^fuzz_([a-z0-9_]+)$")
        message(FATAL_ERROR "${name}: a fuzzer is named fuzz_ and the words of its file")
    endif()
    # fuzz_telnet_codec is TelnetCodecFuzzer.cpp.
    string(REPLACE "_" ";" words ${CMAKE_MATCH_1})
    set(source "")
    foreach(word IN LISTS words)
        string(SUBSTRING ${word} 0 1 first)
        string(SUBSTRING ${word} 1 -1 rest)
        string(TOUPPER ${first} first)
        string(APPEND source ${first}${rest})
    endforeach()
    add_executable(${name} ${source}Fuzzer.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -g)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048)
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# A library that is fuzzed must carry the fuzzer's coverage instrumentation.
set(PELRIN_FUZZ_INSTRUMENTATION -fsanitize=fuzzer-no-link,address,undefined)
function(pelrin_fuzz_instrument target)
    if(PELRIN_FUZZ)
        target_compile_options(${target} PRIVATE ${PELRIN_FUZZ_INSTRUMENTATION})
    endif()
endfunction()

# The fuzz build holds the fuzzers and the instrumented static libraries they link, nothing
# else: an uninstrumented library hides its branches from the fuzzers, and a shared library
# or a program would link instrumented code without the fuzzer's runtime.
function(pelrin_check_fuzz_targets directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(kind ${target} TYPE)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(kind STREQUAL "STATIC_LIBRARY")
            if(NOT PELRIN_FUZZ_INSTRUMENTATION IN_LIST options)
                message(FATAL_ERROR "${target} is not instrumented (pelrin_fuzz_instrument)")
            endif()
        elseif(NOT kind STREQUAL "INTERFACE_LIBRARY" AND NOT target MATCHES "^fuzz_")
            message(FATAL_ERROR "${target}: the fuzz build makes no ${kind} but the fuzzers")
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        pelrin_check_fuzz_targets(${subdirectory})
    endforeach()
endfunction()
