// Text for the tests and the fuzz targets: Windows-1252 as the ANSI code page of the portable
// build, and UTF-8 literals and output as UTF-16 and back. The program itself converts only
// through the system's code page (SystemAnsi).
#pragma once

#include <string>
#include <string_view>

#include "common/common.h"

namespace kw {

// Windows-1252: one byte a character, NULs included; what it cannot represent becomes '?'.
const AnsiCodec& Windows1252();

// ASCII/UTF-8 to and from UTF-16.
String Utf16(std::string_view utf8);
std::string Utf8(StringView text);

}  // namespace kw
