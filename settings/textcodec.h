#pragma once

#include <string>
#include <string_view>

// Conversions of list lines to the UTF-8 that the program holds them in.
// Every result is valid UTF-8.

// True when every byte is below 0x80.
bool IsAscii(std::string_view bytes);

// Windows-1252 to UTF-8. The five bytes that code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same number, as
// Windows itself converts them, so no byte is lost.
std::string Cp1252ToUtf8(std::string_view bytes);

// Valid UTF-8 unchanged; each maximal ill-formed part (a stray byte, a cut or
// overlong sequence, an encoded surrogate, a value above U+10FFFF) becomes U+FFFD.
std::string RepairUtf8(std::string_view bytes);

// UTF-16 code units, little-endian, 2 bytes each (an odd last byte is
// ignored), to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
