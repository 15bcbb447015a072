# Writes a text file as a C++ header holding it in a raw string literal:
#   cmake -DIN=file -DOUT=header -DNAME=identifier -P embed_text.cmake
file(READ "${IN}" content)
string(FIND "${content}" ")VEROLUNE_TEXT\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the literal's closing delimiter")
endif()
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace verolune::platform {\ninline constexpr std::string_view ${NAME} = R\"VEROLUNE_TEXT(${content})VEROLUNE_TEXT\";\n}  // namespace verolune::platform\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
