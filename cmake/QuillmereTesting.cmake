# GoogleTest for both builds, and one helper to declare a test executable.
if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest as source; the cross-build compiles its own copy.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set(QUILLMERE_GTEST_MAIN GTest::gtest_main)
    set(QUILLMERE_GMOCK GTest::gmock)
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest_main ALIAS gtest_main)
        add_library(GTest::gmock ALIAS gmock)
    endif()
    set(QUILLMERE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env WINEPREFIX=${QUILLMERE_WINEPREFIX}
        ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
else()
    find_package(GTest REQUIRED)
    set(QUILLMERE_GTEST_MAIN GTest::gtest_main)
    set(QUILLMERE_GMOCK GTest::gmock)
endif()
include(GoogleTest)

# quillmere_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [TIMEOUT s])
# Linux: every test case is its own CTest test. Cross-build: one CTest test per executable,
# run under Wine (case discovery would need Wine at build time).
function(quillmere_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${QUILLMERE_GMOCK} ${QUILLMERE_GTEST_MAIN})
    quillmere_target_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                             LABELS "windows;${ARG_LABELS}")
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                             PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
    endif()
endfunction()
