// The conversions of numeric arguments: sizes, positions and system values in
// decimal, and window ids, message ids, message parameters and menu ids in
// decimal or hexadecimal. A faulty text is a syntax error that ends the run.
#pragma once

#include "pm/pm.h"

// Converts a signed decimal argument as strtol does; saturates; reports syntax error 248 on a faulty text.
LONG ParseDecimalArgument(const char* text);

// Converts an unsigned argument ("0x"/"0X" prefix: hexadecimal, else decimal) as strtoul does;
// a '-' negates modulo 2^32; saturates; reports syntax error 247 on a faulty text.
ULONG ParseUnsignedArgument(const char* text);
