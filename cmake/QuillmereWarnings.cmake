# Warnings for our own targets; third-party code added with add_subdirectory keeps its own.
# The test command turns them into errors; a developer's own build only shows them.
option(QUILLMERE_WERROR "Treat warnings in our own targets as errors" OFF)

function(quillmere_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QUILLMERE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
