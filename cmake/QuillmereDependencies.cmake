# Finds what the build needs, per platform, from Debian's packages.

# Adds each subdirectory of the list; a missing one is a mistake in the list, not a skip.
function(quillmere_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "No CMakeLists.txt in ${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

# nlohmann/json is header-only. The cross-build must not see the rest of /usr/include
# (glibc headers), so it gets a folder that holds only the nlohmann headers.
add_library(quillmere_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
    set(_json_dir ${CMAKE_BINARY_DIR}/third_party_include)
    file(MAKE_DIRECTORY ${_json_dir})
    if(NOT EXISTS ${_json_dir}/nlohmann)
        file(CREATE_LINK /usr/include/nlohmann ${_json_dir}/nlohmann SYMBOLIC)
    endif()
    target_include_directories(quillmere_json SYSTEM INTERFACE ${_json_dir})
else()
    find_package(nlohmann_json 3.11 REQUIRED)
    target_link_libraries(quillmere_json INTERFACE nlohmann_json::nlohmann_json)
endif()

if(QUILLMERE_WITH_QT AND WIN32 AND CMAKE_CROSSCOMPILING)
    # Qt for Windows is built from Debian's source into a cache folder by the setup; the script
    # names the folder for its current inputs.
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build-qt-windows.sh --print-prefix
        OUTPUT_VARIABLE _qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # Not a cache entry: a changed script or patch names another folder, which must be taken.
    set(QUILLMERE_QT_WINDOWS_PREFIX ${_qt_prefix})
    if(NOT EXISTS ${QUILLMERE_QT_WINDOWS_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake)
        message(FATAL_ERROR "No Qt for Windows in ${QUILLMERE_QT_WINDOWS_PREFIX}: "
                            "run scripts/build-qt-windows.sh first")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUILLMERE_QT_WINDOWS_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${QUILLMERE_QT_WINDOWS_PREFIX})
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
    # QtKeychain's Credential Manager build, against that Qt, cached the same way.
    execute_process(
        COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build-qtkeychain-windows.sh --print-prefix
        OUTPUT_VARIABLE QUILLMERE_QTKEYCHAIN_WINDOWS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(_keychain_dll ${QUILLMERE_QTKEYCHAIN_WINDOWS_PREFIX}/bin/libqt6keychain.dll)
    if(NOT EXISTS ${_keychain_dll})
        message(FATAL_ERROR "No QtKeychain for Windows in ${QUILLMERE_QTKEYCHAIN_WINDOWS_PREFIX}: "
                            "run scripts/build-qtkeychain-windows.sh first")
    endif()
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUILLMERE_QTKEYCHAIN_WINDOWS_PREFIX})
    list(APPEND CMAKE_PREFIX_PATH ${QUILLMERE_QTKEYCHAIN_WINDOWS_PREFIX})
    # Beside the engine's DLL, so every program of the tree finds it under Wine.
    configure_file(${_keychain_dll} ${CMAKE_BINARY_DIR}/libqt6keychain.dll COPYONLY)
    # The MinGW runtime is linked into every module but for the threads library, which the
    # posix-thread compilers keep as a DLL.
    find_file(QUILLMERE_WINPTHREAD_DLL libwinpthread-1.dll REQUIRED
        PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(QUILLMERE_WINDOWS_RUNTIME_DLLS ${QUILLMERE_WINPTHREAD_DLL})

    # QCoro's task and signal awaiting are templates: Debian's headers serve as they are, with
    # no library (and no export attributes, which MinGW would only warn about).
    if(NOT EXISTS ${_json_dir}/qcoro6)
        file(CREATE_LINK /usr/include/qcoro6 ${_json_dir}/qcoro6 SYMBOLIC)
    endif()
    add_library(quillmere_qcoro INTERFACE)
    target_include_directories(quillmere_qcoro SYSTEM INTERFACE ${_json_dir}/qcoro6
        ${_json_dir}/qcoro6/qcoro ${_json_dir}/qcoro6/QCoro)
    target_compile_definitions(quillmere_qcoro INTERFACE QCOROCORE_STATIC_DEFINE)
    target_compile_options(quillmere_qcoro INTERFACE -fcoroutines)
    target_link_libraries(quillmere_qcoro INTERFACE Qt6::Core)
    add_library(QCoro6::Core ALIAS quillmere_qcoro)
elseif(QUILLMERE_WITH_QT)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
    find_package(QCoro6 0.8 REQUIRED COMPONENTS Core)
    qcoro_enable_coroutines()
endif()
