# Writes a C++ source that holds the bytes of a file as a 4-byte aligned array.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -DHEADER=<include> -P embed_file.cmake
foreach(variable INPUT OUTPUT SYMBOL HEADER)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "embed_file.cmake: ${variable} is not set")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()

# Sixteen bytes to a line.
set(bytes "")
set(line_hex_length 32)
foreach(offset RANGE 0 ${hex_length} ${line_hex_length})
    string(SUBSTRING "${hex}" ${offset} ${line_hex_length} line)
    if(NOT line STREQUAL "")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " line "${line}")
        string(STRIP "${line}" line)
        string(APPEND bytes "    ${line}\n")
    endif()
endforeach()
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}" "// Generated from ${input_name} by embed_file.cmake; do not edit.
#include \"${HEADER}\"

alignas(4) const unsigned char ${SYMBOL}[] = {
${bytes}};
const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL});
")
