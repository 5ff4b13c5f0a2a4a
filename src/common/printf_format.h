// The printf flavour that the compiler checks formats against, for every
// function of the program and its backends that takes a printf format.
#pragma once

// mingw's GCC takes plain "printf" as Microsoft's, which lacks %zu, while the
// program's own printf there is the C99 one; clang does not know gnu_printf.
#if defined(__MINGW32__)
#define TEMBRIAL_PRINTF_FORMAT gnu_printf
#else
#define TEMBRIAL_PRINTF_FORMAT printf
#endif
