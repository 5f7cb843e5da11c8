# Sanitizer and fuzzing builds, each in a build folder of its own:
#   -DINKVEIL_SANITIZE=address,undefined   every target under AddressSanitizer and UBSan
#   -DINKVEIL_SANITIZE=thread              every target under ThreadSanitizer
#   -DINKVEIL_FUZZ=ON                      (clang only) the libFuzzer targets of tests/fuzz,
#                                          with address,undefined unless INKVEIL_SANITIZE says
#                                          otherwise
# Every report ends the process (-fno-sanitize-recover=all), so a test or a fuzz run that
# trips one fails. The build-time generators are instrumented too and so checked while the
# build runs them.
set(INKVEIL_SANITIZE "" CACHE STRING
    "Sanitizers for every target, as -fsanitize= takes them (e.g. address,undefined)")
option(INKVEIL_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

if(INKVEIL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "INKVEIL_FUZZ needs clang, whose runtime holds libFuzzer; "
                            "configure with CXX=clang++-19 (scripts/install-deps --fuzz)")
    endif()
    if(INKVEIL_SANITIZE STREQUAL "")
        set(INKVEIL_SANITIZE address,undefined CACHE STRING "" FORCE)
    endif()
    # Coverage feedback in every library; only the fuzz targets link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(NOT INKVEIL_SANITIZE STREQUAL "")
    # The standard library's own checks (bounds of operator[], front() of an empty string)
    # catch what stays inside an allocation and so escapes AddressSanitizer.
    add_compile_options(-fsanitize=${INKVEIL_SANITIZE} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${INKVEIL_SANITIZE})
endif()
