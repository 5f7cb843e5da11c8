# casement_embed_text(<target> <file> <name>): compiles the bytes of <file> into <target> as
# `const std::string_view casement::embedded::<name>`, regenerated whenever the file changes.
# The generated source lives in the build folder only.
set(CASEMENT_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake")

function(casement_embed_text target file name)
    get_filename_component(input "${file}" ABSOLUTE)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DINPUT=${input}" "-DOUTPUT=${output}" "-DNAME=${name}"
                -P "${CASEMENT_EMBED_SCRIPT}"
        DEPENDS "${input}" "${CASEMENT_EMBED_SCRIPT}"
        COMMENT "Embedding ${file}"
        VERBATIM)
    target_sources(${target} PRIVATE "${output}")
endfunction()
