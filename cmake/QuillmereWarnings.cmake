# Warnings for our own targets; third-party code added with add_subdirectory keeps its own.
function(quillmere_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
