# Script mode: writes OUT_DIR/SYMBOL.cpp and OUT_DIR/embedded/SYMBOL.h from INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so compilers and editors stay happy.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(MAKE_DIRECTORY ${OUT_DIR}/embedded)
file(WRITE ${OUT_DIR}/embedded/${SYMBOL}.h
"#pragma once\n#include <cstddef>\nextern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\n")
file(WRITE ${OUT_DIR}/${SYMBOL}.cpp
"#include \"embedded/${SYMBOL}.h\"\n// One extra zero byte so text resources can be read as C strings too.\nconst unsigned char ${SYMBOL}[] = {\n${bytes}0x00};\nconst std::size_t ${SYMBOL}_size = ${size};\n")
