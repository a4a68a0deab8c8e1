# The Windows host: the window base, the engine window and the entry routine, with the
# executable's resources (icon, version block, manifest).
include(${CMAKE_CURRENT_LIST_DIR}/../common/DataFolder.cmake)

add_library(quillmere_host_win32 STATIC
    ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/console.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_window.cpp
    # Calls into the engine, so it links beside the window, before the engine's library.
    ${CMAKE_CURRENT_SOURCE_DIR}/common/engine_view_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/title_bar_theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32_window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_class_registrar.cpp
)
# The resources folder is on the path for the resource compiler, which finds the icon and
# the manifest there.
target_include_directories(quillmere_host_win32 PUBLIC
    ${CMAKE_CURRENT_LIST_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_LIST_DIR}/../resources)
target_compile_definitions(quillmere_host_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(quillmere_host_win32 PUBLIC quillmere_host_common dwmapi shell32 ole32 user32)
quillmere_target_warnings(quillmere_host_win32)

set(QUILLMERE_HOST_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/../resources/tolvek_app.rc
    CACHE INTERNAL "The executable's resource script")
set(QUILLMERE_HOST_MAIN ${CMAKE_CURRENT_LIST_DIR}/main.cpp CACHE INTERNAL "The entry routine")

# tolvek_app.exe for a given engine library (the real one, or the test engine of the tests),
# written to output_dir.
function(quillmere_add_win32_host target engine output_dir)
    add_executable(${target} WIN32 ${QUILLMERE_HOST_MAIN} ${QUILLMERE_HOST_RESOURCES})
    # The engine last: both host libraries call into it.
    target_link_libraries(${target} PRIVATE quillmere_host_win32 quillmere_host_common ${engine})
    if(MINGW)
        target_link_options(${target} PRIVATE -municode)
    endif()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME tolvek_app
                          RUNTIME_OUTPUT_DIRECTORY ${output_dir})
    quillmere_target_warnings(${target})
endfunction()

if(TARGET quillmere_engine AND QUILLMERE_HOST_HAS_TUNNEL)
    quillmere_add_win32_host(tolvek_app quillmere_engine ${CMAKE_BINARY_DIR})
endif()
