# Writes the text of IN as a C++ function returning it, for a source file made at build time:
#   cmake -DIN=file -DOUT=file.cpp -DFUNCTION=host::Name -P embed_text.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "::[A-Za-z0-9_]+$" "" space "${FUNCTION}")
string(REGEX REPLACE "^.*::" "" name "${FUNCTION}")
file(WRITE "${OUT}.new"
  "// Made by embed_text.cmake from ${IN}.\n#include <string_view>\n\nnamespace ${space} {\n\n"
  "std::string_view ${name}() {\n  return R\"embedded(${text})embedded\";\n}\n\n}  // namespace ${space}\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
