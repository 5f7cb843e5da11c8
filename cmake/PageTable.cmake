# Embedding the page folder: inkveil_add_page_table(<target> PAGE_FOLDER <dir> STAGED_FOLDER <dir>)
#
# Stages the complete page folder in the build tree (the project's page files plus jQuery, the
# Modernizr build and the pictures, see tools/stage-pages.mjs), then generates from it a C++
# table of Brotli streams with a gperf lookup, compiled into the static library <target>. The
# library defines inkveil::find_page_entry (host/page_entries.h). The staged folder's path is
# the target's property INKVEIL_STAGED_FOLDER.

set(INKVEIL_MODERNIZR_SOURCE /usr/share/javascript/modernizr/modernizr.js
    CACHE FILEPATH "Modernizr 2.6.2 development source, cut into the page's custom build")
set(INKVEIL_PICTURE_THEME /usr/share/icons/Tango/32x32
    CACHE PATH "Icon theme folder of 32x32 pictures that the page folder takes its pictures from")
find_program(NODE node REQUIRED)

# Staging imports npm packages (terser, jQuery); without them Node would stop the configure with
# a stack trace instead of saying what is missing.
function(inkveil_require_npm_packages)
    file(READ ${PROJECT_SOURCE_DIR}/package-lock.json lock)
    string(JSON count LENGTH "${lock}" packages)
    math(EXPR last "${count} - 1")
    set(missing)
    foreach(index RANGE ${last})
        string(JSON folder MEMBER "${lock}" packages ${index})
        # The empty key is the project itself.
        if(NOT folder STREQUAL "" AND NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/package.json)
            list(APPEND missing ${folder})
        endif()
    endforeach()
    list(LENGTH missing missing_count)
    if(missing_count GREATER 0)
        math(EXPR package_count "${count} - 1")  # without the project itself
        message(FATAL_ERROR "The npm packages of package-lock.json are not all installed "
                            "(${missing_count} of ${package_count} missing from node_modules): "
                            "run `npm ci` in ${PROJECT_SOURCE_DIR} first "
                            "(scripts/install-deps also runs it).")
    endif()
endfunction()

function(inkveil_add_page_table target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PAGE_FOLDER;STAGED_FOLDER" "")
    set(stager ${PROJECT_SOURCE_DIR}/tools/stage-pages.mjs)
    set(stager_files ${stager} ${PROJECT_SOURCE_DIR}/tools/modernizr-build.mjs)
    set(stager_args --pages ${ARG_PAGE_FOLDER} --modernizr ${INKVEIL_MODERNIZR_SOURCE}
                    --icons ${INKVEIL_PICTURE_THEME})

    inkveil_require_npm_packages()
    # What staging reads and adds, as the stager itself knows it.
    execute_process(COMMAND ${NODE} ${stager} ${stager_args} --list
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error
                    RESULT_VARIABLE listing_result)
    if(NOT listing_result EQUAL 0)
        message(FATAL_ERROR "Cannot plan the page folder: ${listing_error}"
                            "Run scripts/install-deps first.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${stager_files})
    string(REPLACE "\n" ";" listing "${listing}")
    set(inputs)
    set(staged)
    foreach(line IN LISTS listing)
        if(line MATCHES "^input (.+)$")
            list(APPEND inputs ${CMAKE_MATCH_1})
        elseif(line MATCHES "^output (.+)$")
            list(APPEND staged ${ARG_STAGED_FOLDER}/${CMAKE_MATCH_1})
        endif()
    endforeach()

    file(GLOB_RECURSE page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false
         RELATIVE ${ARG_PAGE_FOLDER} ${ARG_PAGE_FOLDER}/*)
    list(SORT page_files)
    foreach(file IN LISTS page_files)
        list(APPEND inputs ${ARG_PAGE_FOLDER}/${file})
        list(APPEND staged ${ARG_STAGED_FOLDER}/${file})
    endforeach()
    # Rewritten only when the list changes, so that a file taken out of the page folder, which
    # leaves every remaining input as old as before, still makes staging run again.
    set(page_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_page_files.txt)
    string(REPLACE ";" "\n" page_list_text "${page_files}")
    file(CONFIGURE OUTPUT ${page_list} CONTENT "${page_list_text}\n" @ONLY)

    add_custom_command(
        OUTPUT ${staged}
        COMMAND ${NODE} ${stager} ${stager_args} --out ${ARG_STAGED_FOLDER}
        DEPENDS ${stager_files} ${inputs} ${page_list} ${PROJECT_SOURCE_DIR}/package-lock.json
        COMMENT "Staging the page folder"
        VERBATIM)

    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
    file(MAKE_DIRECTORY ${generated})
    # The sources are copied into place only when their text changed, so an unchanged table is
    # not compiled again; the stamp records that the step ran. gperf runs inside the output
    # folder on a relative name, so the paths that it writes are the same in every build tree.
    add_custom_command(
        OUTPUT ${generated}/page_table.stamp
        BYPRODUCTS ${generated}/page_table_data.cpp ${generated}/page_table_hash.inc
                   ${generated}/page_table_data.cpp.tmp ${generated}/page_table_hash.inc.tmp
                   ${generated}/page_table_keys.gperf
        COMMAND page_table_gen ${ARG_STAGED_FOLDER} page_table_data.cpp.tmp
                page_table_keys.gperf page_table_hash.inc
        COMMAND ${GPERF} --output-file=page_table_hash.inc.tmp page_table_keys.gperf
        COMMAND ${CMAKE_COMMAND} -E copy_if_different page_table_data.cpp.tmp page_table_data.cpp
        COMMAND ${CMAKE_COMMAND} -E copy_if_different page_table_hash.inc.tmp page_table_hash.inc
        COMMAND ${CMAKE_COMMAND} -E touch page_table.stamp
        WORKING_DIRECTORY ${generated}
        DEPENDS page_table_gen ${staged}
        COMMENT "Generating the page table"
        VERBATIM)

    # Generated code: the project's warning set is not applied to it.
    add_library(${target} STATIC ${generated}/page_table_data.cpp ${generated}/page_table.stamp)
    target_include_directories(${target} PRIVATE ${generated})
    target_link_libraries(${target} PUBLIC shell_core)
    set_target_properties(${target} PROPERTIES INKVEIL_STAGED_FOLDER ${ARG_STAGED_FOLDER})
endfunction()
