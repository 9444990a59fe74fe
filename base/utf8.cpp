/*
 * Converts UTF-8 to code points and back; a decoding step tells how many bytes it took even when
 * it fails, so a caller can skip them and go on.
 */
#include "base/utf8.h"

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

}  // namespace

TUtf8Step DecodeUtf8(std::string_view s) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return {lead, 1, true};
  // Length of the sequence, the bits of the lead byte and the allowed range of
  // the second byte, which rules out overlong forms, surrogates and points past
  // U+10FFFF.
  std::size_t length = 0;
  char32_t point = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2, point = lead & 0x1F;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3, point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4, point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only start
    // overlong forms, and by F5 to FF; taking one byte keeps a caller's loop moving.
    return {0xFFFD, 1, false};
  }
  std::size_t good = 1;
  while (good < length && good < s.size() &&
         InRange(at(good), good == 1 ? low : 0x80, good == 1 ? high : 0xBF)) {
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    point = point << 6 | (at(good) & 0x3F);
    ++good;
  }
  // A cut or broken sequence takes only the bytes that fitted: E2 82 41 yields length 2, leaving
  // 41 for the next step.
  if (good < length) return {0xFFFD, good, false};
  return {point, length, true};
}

bool IsOneCodePoint(std::string_view s) {
  // DecodeUtf8 reads the first byte unchecked, so empty text must stop here.
  if (s.empty()) return false;
  const TUtf8Step step = DecodeUtf8(s);
  return step.Valid && step.Length == s.size();
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29 into the
    // second.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
