#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An IPv4 address, most significant byte first (127.0.0.1 is {127, 0, 0, 1}).
using TIPv4Address = std::array<uint8_t, 4>;

// The address a host text stands for without a name lookup, or nothing when the text must go to
// the lookup.
// - "LOCALHOST" in any case is 127.0.0.1.
// - Otherwise the text is cut at its first three dots into four parts (the fourth takes the
//   rest, further dots included; missing parts are empty). It is a dotted address when every
//   part is a number from 0 to 255 in one of two forms, with nothing after the last digit:
//   leading spaces, an optional "+" or "-", decimal digits (010 is ten, -0 is zero); or leading
//   spaces, one of "$", "x", "X", "0x", "0X", hexadecimal digits (no sign allowed).
// Everything else, the empty text included, goes to the lookup.
std::optional<TIPv4Address> ParseHostText(std::string_view text);

// The address of a host text: ParseHostText, else the system's name lookup (IPv4, the first
// address of the answer, in the answer's own order), which blocks with no time limit of its own.
// Throws ESocketError with the lookup's code (11001 "Host not found." for a name it does not
// know, and for the empty text).
TIPv4Address ResolveHost(const std::string& text);
