# The Linux host and the deliverable layout of the build tree: tolvek_app with data/ beside
# it (data/app.so comes from the app module's own target).
include(${CMAKE_CURRENT_LIST_DIR}/../common/DataFolder.cmake)

include(GNUInstallDirs)
set(QUILLMERE_HELPER_INSTALL_PATH
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/quillmere/quillmere-tunnel-helper
    CACHE INTERNAL "Where the installed tolvek_app finds the tunnel helper")

# The installed tolvek_app starts only from a folder that root alone can change.
add_library(quillmere_host_installed_folder_check STATIC
    ${CMAKE_CURRENT_LIST_DIR}/installed_folder_check.cpp)
target_include_directories(quillmere_host_installed_folder_check PUBLIC ${CMAKE_CURRENT_LIST_DIR})
quillmere_target_warnings(quillmere_host_installed_folder_check)

if(TARGET quillmere_engine AND QUILLMERE_HOST_HAS_TUNNEL)
    # The tunnel channel's side in the host: calls forwarded to the root helper.
    add_library(quillmere_host_helper_client STATIC
        ${CMAKE_CURRENT_LIST_DIR}/helper_launch.cpp
        ${CMAKE_CURRENT_LIST_DIR}/helper_process.cpp
        ${CMAKE_CURRENT_LIST_DIR}/helper_tunnel_controller.cpp)
    target_include_directories(quillmere_host_helper_client PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(quillmere_host_helper_client PUBLIC quillmere_host_common
        quillmere_tunnel_pipe quillmere_engine)
    quillmere_target_warnings(quillmere_host_helper_client)

    add_executable(tolvek_app
        ${CMAKE_CURRENT_LIST_DIR}/main.cpp
        ${CMAKE_CURRENT_LIST_DIR}/linux_engine_window.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/common/engine_view_session.cpp
        ${CMAKE_CURRENT_LIST_DIR}/termination_signal_watcher.cpp)
    target_include_directories(tolvek_app PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(tolvek_app PRIVATE quillmere_host_helper_client quillmere_engine
        quillmere_host_installed_folder_check Qt6::Widgets)
    # Only the libraries its code calls: the firewall library of the tunnel controller's
    # library, for one, is the helper's alone.
    target_link_options(tolvek_app PRIVATE LINKER:--as-needed)
    target_compile_definitions(tolvek_app PRIVATE
        QUILLMERE_HELPER_INSTALL_PATH="${QUILLMERE_HELPER_INSTALL_PATH}"
        QUILLMERE_INSTALLED_APP_DIR="${CMAKE_INSTALL_PREFIX}/${QUILLMERE_INSTALL_APP_DIR}")
    # Installed, the engine library sits beside the program.
    set_target_properties(tolvek_app PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
        INSTALL_RPATH "$ORIGIN")
    add_dependencies(tolvek_app quillmere_data quillmere_tunnel_helper)
    quillmere_target_warnings(tolvek_app)
endif()
