# Joins the runtime's .js files in name order into a C++ header holding the
# text as a byte array: cmake -DOUT=header -DDIR=runtime-dir -P embed_runtime.cmake
file(GLOB parts "${DIR}/*.js")
list(SORT parts)
set(joined "")
foreach(part ${parts})
  file(READ "${part}" text)
  string(APPEND joined "${text}\n")
endforeach()
file(WRITE "${OUT}.js" "${joined}")
file(READ "${OUT}.js" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "#pragma once\n// Generated from bridge/runtime/*.js; do not edit.\n#include <cstddef>\n"
  "namespace cabinet::extension {\n"
  "inline constexpr char kRuntimeBody[] = {${bytes} 0};\n"
  "inline constexpr std::size_t kRuntimeBodyLength = ${byteCount};\n"
  "}  // namespace cabinet::extension\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
