#include "settings/listcodec.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "base/asciitext.h"
#include "base/exception.h"
#include "base/littleendian.h"
#include "settings/bytereader.h"
#include "settings/textcodec.h"

namespace {

constexpr size_t kClassFieldSize = 32;
constexpr std::string_view kFullClass = "TListBoxStrings";
constexpr std::string_view kEmptyClass = "EMPTY";
constexpr std::string_view kTag = "03";
constexpr std::string_view kSignature = "TPF0";
constexpr std::string_view kCarrierClass = "TCarrier";
constexpr std::string_view kPropertyPath = "Persistent.Strings";

constexpr unsigned char kListStart = 0x01;
constexpr unsigned char kString = 0x06;
constexpr unsigned char kLongString = 0x0C;
constexpr unsigned char kWideString = 0x12;
constexpr unsigned char kUtf8String = 0x14;

void PutInt32(std::string& out, size_t value) {
  // A larger length would turn negative as an int32, which ReadEntry treats as a fault.
  if (value > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EOutOfResources("Line too long");
  }
  AppendInt32Le(out, static_cast<int32_t>(value));
}

void PutShortString(std::string& out, std::string_view text) {
  // The length has one byte, so text must not exceed 255 bytes; the path's 18 characters give
  // 0x12.
  out.push_back(static_cast<char>(text.size()));
  out.append(text);
}

// One text entry as UTF-8, or nullopt when it is malformed or cut short.
std::optional<std::string> ReadEntry(TByteReader& in) {
  auto type = in.Byte();
  if (!type) return std::nullopt;
  switch (*type) {
    case kString: {
      auto text = in.ShortString();
      if (!text) return std::nullopt;
      return Cp1252ToUtf8(*text);
    }
    case kLongString:
    case kUtf8String: {
      auto length = in.Int32();
      if (!length || *length < 0) return std::nullopt;
      auto text = in.Bytes(static_cast<size_t>(*length));
      if (!text) return std::nullopt;
      return *type == kLongString ? Cp1252ToUtf8(*text) : RepairUtf8(*text);
    }
    case kWideString: {
      auto units = in.Int32();
      if (!units || *units < 0) return std::nullopt;
      auto text = in.Bytes(2 * static_cast<size_t>(*units));
      if (!text) return std::nullopt;
      return Utf16LeToUtf8(*text);
    }
    default:
      return std::nullopt;
  }
}

// Reads the carrier stream into lines. Returns at the first fault. Forms
// the writer never makes are faults too: a flags byte before the class name
// (a length of 0xF0 or more) and a property other than the lines; the
// property path's letter case and a non-empty object name do not matter.
void ReadStream(std::string_view stream, TListStrings& lines) {
  TByteReader in(stream);
  auto signature = in.Bytes(kSignature.size());
  if (!signature || *signature != kSignature) return;
  auto classLength = in.Peek();
  if (!classLength || *classLength >= 0xF0) return;
  if (!in.ShortString() || !in.ShortString()) return;  // class name, object name
  auto path = in.ShortString();
  if (!path || !SameAsciiText(*path, kPropertyPath)) return;
  auto listStart = in.Byte();
  if (!listStart || *listStart != kListStart) return;

  lines.Clear();
  for (;;) {
    auto next = in.Peek();
    if (!next || *next == 0x00) return;  // the list is complete; nothing after it matters
    auto line = ReadEntry(in);
    if (!line) return;
    lines.Append(*line);
  }
}

}  // namespace

std::string EncodeListValue(const TListStrings& lines) {
  const int count = lines.Count();
  std::string out(kClassFieldSize, '\0');
  // An empty list has no stream: its value is the class field and the tag, 34 bytes in total.
  if (count == 0) {
    out.replace(0, kEmptyClass.size(), kEmptyClass);
    out.append(kTag);
    return out;
  }
  out.replace(0, kFullClass.size(), kFullClass);
  out.append(kTag);
  out.append(kSignature);
  PutShortString(out, kCarrierClass);
  PutShortString(out, "");
  PutShortString(out, kPropertyPath);
  out.push_back(static_cast<char>(kListStart));
  for (int i = 0; i < count; ++i) {
    const std::string line = lines.Line(i);
    // Non-ASCII lines take the UTF-8 form at any length, because the other two forms written here
    // are decoded as code page 1252. ASCII text reads the same either way.
    if (!IsAscii(line)) {
      out.push_back(static_cast<char>(kUtf8String));
      PutInt32(out, line.size());
    } else if (line.size() <= 255) {
      out.push_back(static_cast<char>(kString));
      out.push_back(static_cast<char>(line.size()));
    } else {
      // Example: 300 ASCII characters give 0x0C, then the length as 2C 01 00 00, then the text.
      out.push_back(static_cast<char>(kLongString));
      PutInt32(out, line.size());
    }
    out.append(line);
  }
  // ReadStream stops at the first of these zeros.
  out.append(3, '\0');
  if (out.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw EOutOfResources("List too long");
  }
  return out;
}

void DecodeListValue(std::string_view value, TListStrings& lines) {
  std::string_view field = value.substr(0, std::min(value.size(), kClassFieldSize));
  const std::string_view className = field.substr(0, field.find('\0'));
  if (className == kEmptyClass) {
    lines.Clear();
    return;
  }
  if (className != kFullClass) return;
  if (value.size() < kClassFieldSize + kTag.size() ||
      value.substr(kClassFieldSize, kTag.size()) != kTag) {
    return;
  }
  lines.BeginUpdate();
  try {
    ReadStream(value.substr(kClassFieldSize + kTag.size()), lines);
  } catch (const Exception&) {
    // A line the list refuses ends the decoding like a fault of the stream.
  } catch (...) {
    lines.EndUpdate();
    throw;
  }
  lines.EndUpdate();
}
