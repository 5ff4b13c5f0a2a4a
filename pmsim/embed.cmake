# Writes the bytes of INPUT into OUTPUT as the C++ array behind SampleDesktopText().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from sample-desktop.json at build time; do not edit.\n#include <cstddef>\n\nstatic const unsigned char kSampleDesktop[] = {\n${bytes}0x00};\n\nconst char* SampleDesktopText() { return reinterpret_cast<const char*>(kSampleDesktop); }\nstd::size_t SampleDesktopSize() { return ${size}; }\n")
