/*
 * Converts Windows-1252, possibly malformed UTF-8 and UTF-16LE bytes to UTF-8. The functions share
 * no state and report no errors: malformed UTF-8 and unpaired surrogates become U+FFFD, while each
 * Windows-1252 byte has a mapping.
 */
#include "settings/textcodec.h"

#include <algorithm>

#include "base/littleendian.h"
#include "base/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// 0x80..0x9F of Windows-1252; the undefined places keep their own number.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // An estimate only: the euro sign, byte 0x80, takes three bytes in UTF-8.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c < 0xA0) {
      AppendUtf8(out, kCp1252High[c - 0x80]);
    } else {
      AppendUtf8(out, c);  // 0xA0..0xFF are U+00A0..U+00FF
    }
  }
  return out;
}

// Valid sequences are copied unchanged, and each invalid step gives one replacement character
// before decoding resumes behind it.
std::string RepairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const TUtf8Step step = DecodeUtf8(bytes);
    if (step.Valid) {
      out.append(bytes.data(), step.Length);
    } else {
      AppendUtf8(out, kReplacement);
    }
    bytes.remove_prefix(step.Length);
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  // An odd last byte is ignored.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) { return ReadUnit16Le(bytes.data() + 2 * k); };
  std::string out;
  out.reserve(units * 3);
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate counts only with a low one right behind it: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      AppendUtf8(out,
                 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      // Skips the low half, which would otherwise be replaced as unpaired.
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}
