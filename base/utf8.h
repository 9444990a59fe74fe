#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One step of strict UTF-8 decoding (no overlong forms, no surrogates,
// nothing above U+10FFFF).
struct TUtf8Step {
  char32_t Point;       // the code point; U+FFFD where Valid is false
  std::size_t Length;   // bytes taken: the whole sequence, or for an ill-formed
                        // one its maximal well-formed start (at least 1)
  bool Valid;
};

// Decodes the sequence at the front of s, which must not be empty.
TUtf8Step DecodeUtf8(std::string_view s);

// True when s is exactly one well-formed code point.
bool IsOneCodePoint(std::string_view s);

// Appends cp (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
