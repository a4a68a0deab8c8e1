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
    # Wine hands no QT_* variable to the program; it passes WINEQT_* on without the prefix.
    # The engine's DLL and Qt's are found on WINEPATH (see wine-run.sh); QTest writes to the
    # debugger unless told to use the standard error stream.
    # Tests whose own script calls wine-run.sh take the same variables as their ENVIRONMENT.
    set(QUILLMERE_WINE_TEST_ENVIRONMENT WINEPREFIX=${QUILLMERE_WINEPREFIX}
        WINEPATH=Z:${CMAKE_BINARY_DIR} QUILLMERE_QT_BIN_DIR=${QUILLMERE_QT_WINDOWS_PREFIX}/bin
        WINEQT_QPA_PLATFORM=offscreen)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env ${QUILLMERE_WINE_TEST_ENVIRONMENT} WINEQT_FORCE_STDERR_LOGGING=1
        ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
else()
    find_package(GTest REQUIRED)
    set(QUILLMERE_GTEST_MAIN GTest::gtest_main)
    set(QUILLMERE_GMOCK GTest::gmock)
endif()
include(GoogleTest)

# Resources that tests share across processes and so must not use at the same time: the
# tunnel controller's state (/var/lib/Quillmere, the "Quillmere" interface, the Wine prefix's
# ProgramData folder) and the network namespaces tests make.
set(QUILLMERE_STATE_LOCK quillmere_state)
set(QUILLMERE_NETNS_LOCK quillmere_netns)

# quillmere_add_gtest(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [TIMEOUT s]
#                     [LOCK resource] [NOT_UNDER_WINE case1 case2])
# NOT_UNDER_WINE names the cases (GoogleTest filter patterns) the cross-build leaves out,
# each for a reason its caller writes beside it.
# Linux: every test case is its own CTest test. Cross-build: one CTest test per executable,
# run under Wine (case discovery would need Wine at build time). Tests run in parallel; those
# that share machine-wide state name it as their LOCK (see QUILLMERE_STATE_LOCK).
function(quillmere_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT;LOCK" "SOURCES;LIBS;LABELS;NOT_UNDER_WINE" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${QUILLMERE_GMOCK} ${QUILLMERE_GTEST_MAIN})
    quillmere_target_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(CMAKE_CROSSCOMPILING)
        if(ARG_NOT_UNDER_WINE)
            list(JOIN ARG_NOT_UNDER_WINE ":" _excluded)
            add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${_excluded})
        else()
            add_test(NAME ${name} COMMAND ${name})
        endif()
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                             LABELS "windows;${ARG_LABELS}")
        if(ARG_LOCK)
            set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
        endif()
    else()
        # An empty value would shift the pairs, so only the properties that are set go in.
        set(_properties TIMEOUT ${ARG_TIMEOUT})
        if(ARG_LABELS)
            # A list value does not survive the discovery script's argument passing, so
            # several labels become one "a,b" label; ctest -L takes a regular expression.
            list(JOIN ARG_LABELS "," _labels)
            list(APPEND _properties LABELS ${_labels})
        endif()
        if(ARG_LOCK)
            list(APPEND _properties RESOURCE_LOCK ${ARG_LOCK})
        endif()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${_properties})
    endif()
endfunction()
