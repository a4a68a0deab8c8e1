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

if(QUILLMERE_WITH_QT)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Test)
    find_package(QCoro6 0.8 REQUIRED COMPONENTS Core)
    qcoro_enable_coroutines()
endif()
