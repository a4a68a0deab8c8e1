# The Linux host and the deliverable layout of the build tree: tolvek_app with data/ beside
# it (data/app.so comes from the app module's own target).
set(QUILLMERE_DATA_DIR ${CMAKE_BINARY_DIR}/data CACHE INTERNAL "The data folder beside tolvek_app")

# The logo, drawn by the brand art generator.
set(_logo ${QUILLMERE_DATA_DIR}/assets/images/quillmere_logo.png)
set(QUILLMERE_LOGO_SIZE 512)
add_custom_command(
    OUTPUT ${_logo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLMERE_DATA_DIR}/assets/images
    COMMAND quillmere_brand_art_tool logo ${_logo} ${QUILLMERE_LOGO_SIZE}
    DEPENDS quillmere_brand_art_tool
    COMMENT "Drawing the logo"
    VERBATIM)

# Inter in its nine upright weights, from Debian's fonts-inter.
set(_inter_weights Thin ExtraLight Light Regular Medium SemiBold Bold ExtraBold Black)
find_path(QUILLMERE_INTER_DIR NAMES Inter-Regular.otf Inter-Regular.ttf
    PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/inter
    NO_DEFAULT_PATH)
if(NOT QUILLMERE_INTER_DIR)
    message(FATAL_ERROR "The Inter font files were not found: install fonts-inter (scripts/setup.sh)")
endif()
set(_fonts)
foreach(weight IN LISTS _inter_weights)
    foreach(extension otf ttf)
        set(_source ${QUILLMERE_INTER_DIR}/Inter-${weight}.${extension})
        if(EXISTS ${_source})
            set(_target ${QUILLMERE_DATA_DIR}/fonts/Inter-${weight}.${extension})
            add_custom_command(
                OUTPUT ${_target}
                COMMAND ${CMAKE_COMMAND} -E copy ${_source} ${_target}
                DEPENDS ${_source}
                VERBATIM)
            list(APPEND _fonts ${_target})
            set_property(GLOBAL APPEND PROPERTY QUILLMERE_SYSTEM_FONT_FILES ${_source})
            break()
        endif()
    endforeach()
endforeach()

# Material Icons, from Debian's fonts-material-design-icons-iconfont.
find_file(QUILLMERE_MATERIAL_ICONS_FONT MaterialIcons-Regular.ttf
    PATHS /usr/share/fonts/truetype/material-design-icons-iconfont
    NO_DEFAULT_PATH)
if(NOT QUILLMERE_MATERIAL_ICONS_FONT)
    message(FATAL_ERROR "The Material Icons font was not found: install "
        "fonts-material-design-icons-iconfont (scripts/setup.sh)")
endif()
set(_icons_target ${QUILLMERE_DATA_DIR}/fonts/MaterialIcons-Regular.ttf)
add_custom_command(
    OUTPUT ${_icons_target}
    COMMAND ${CMAKE_COMMAND} -E copy ${QUILLMERE_MATERIAL_ICONS_FONT} ${_icons_target}
    DEPENDS ${QUILLMERE_MATERIAL_ICONS_FONT}
    VERBATIM)
list(APPEND _fonts ${_icons_target})
# The installed program links to the system's copies instead (packaging/).
set_property(GLOBAL APPEND PROPERTY QUILLMERE_SYSTEM_FONT_FILES ${QUILLMERE_MATERIAL_ICONS_FONT})

add_custom_target(quillmere_data ALL DEPENDS ${_logo} ${_fonts})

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
    target_compile_definitions(tolvek_app PRIVATE
        QUILLMERE_HELPER_INSTALL_PATH="${QUILLMERE_HELPER_INSTALL_PATH}"
        QUILLMERE_INSTALLED_APP_DIR="${CMAKE_INSTALL_PREFIX}/${QUILLMERE_INSTALL_APP_DIR}")
    # Installed, the engine library sits beside the program.
    set_target_properties(tolvek_app PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
        INSTALL_RPATH "$ORIGIN")
    add_dependencies(tolvek_app quillmere_data quillmere_tunnel_helper)
    quillmere_target_warnings(tolvek_app)
endif()
