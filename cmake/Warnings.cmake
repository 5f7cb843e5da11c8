# Warnings for the project's own targets: inkveil_warnings(<target>).
function(inkveil_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion -Werror=return-type)
endfunction()
