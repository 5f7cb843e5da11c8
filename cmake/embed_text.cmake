# Writes OUTPUT, a C++ source that holds the bytes of INPUT as casement::embedded::NAME.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAME=<identifier> -P embed_text.cmake
# Every byte is written as a hexadecimal escape, 32 to a line, so any content survives
# unchanged; the output carries no date or path and is replaced only when it differs.
file(READ "${INPUT}" hex HEX)
get_filename_component(source_name "${INPUT}" NAME)

if(hex STREQUAL "")
    set(body "    \"\"")
else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    # 32 escapes of 4 characters each make one line.
    string(REGEX REPLACE "(................................................................................................................................)"
                         "\\1\n" lines "${escaped}")
    string(REGEX REPLACE "\n$" "" lines "${lines}")
    string(REPLACE "\n" "\"\n    \"" body "${lines}")
    set(body "    \"${body}\"")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${source_name} by cmake/embed_text.cmake; do not edit.
#include <string_view>

namespace casement::embedded {

namespace {
constexpr char ${NAME}_bytes[] =
${body};
}  // namespace

extern const std::string_view ${NAME};
const std::string_view ${NAME}{${NAME}_bytes, sizeof ${NAME}_bytes - 1};

}  // namespace casement::embedded
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
