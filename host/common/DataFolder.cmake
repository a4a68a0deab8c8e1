# The data folder beside tolvek_app in the build tree, on every platform: the logo and the
# fonts (data/app.so comes from the app module's own target).
set(QUILLMERE_DATA_DIR ${CMAKE_BINARY_DIR}/data CACHE INTERNAL "The data folder beside tolvek_app")

# The logo, drawn by the brand art generator. The generator runs on the build machine, so the
# cross-build copies the logo committed beside the resource script (a Linux test keeps the two
# equal).
set(_logo ${QUILLMERE_DATA_DIR}/assets/images/quillmere_logo.png)
set(QUILLMERE_LOGO_SIZE 512 CACHE INTERNAL "The logo's side in pixels")
if(CMAKE_CROSSCOMPILING)
    set(_committed_logo ${PROJECT_SOURCE_DIR}/host/resources/quillmere_logo.png)
    add_custom_command(
        OUTPUT ${_logo}
        COMMAND ${CMAKE_COMMAND} -E copy ${_committed_logo} ${_logo}
        DEPENDS ${_committed_logo}
        VERBATIM)
else()
    add_custom_command(
        OUTPUT ${_logo}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLMERE_DATA_DIR}/assets/images
        COMMAND quillmere_brand_art_tool logo ${_logo} ${QUILLMERE_LOGO_SIZE}
        DEPENDS quillmere_brand_art_tool
        COMMENT "Drawing the logo"
        VERBATIM)
endif()

# Inter in its nine upright weights, from Debian's fonts-inter.
set(_inter_weights Thin ExtraLight Light Regular Medium SemiBold Bold ExtraBold Black)
find_path(QUILLMERE_INTER_DIR NAMES Inter-Regular.otf Inter-Regular.ttf
    PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/inter
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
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
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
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
