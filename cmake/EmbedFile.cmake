# cmake -DIN=file -DOUT=source.cpp -DNAMESPACE=ns -DFUNCTION=name -P EmbedFile.cmake
# Writes a C++ source whose function answers the bytes of the file.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
  bytes "${bytes}")
file(WRITE ${OUT}.tmp "// Generated from ${IN}.\n#include <cstdint>\n#include <span>\n\nnamespace ${NAMESPACE} {\n\n"
  "namespace {\nconst uint8_t kBytes[] = {\n  ${bytes}\n};\n}  // namespace\n\n"
  "std::span<const uint8_t> ${FUNCTION}() { return kBytes; }\n\n}  // namespace ${NAMESPACE}\n")
file(RENAME ${OUT}.tmp ${OUT})
