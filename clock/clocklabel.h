#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text between the first hour field and the minute field that follows it in a Qt time
// format (hour h, hh, H, HH; minute m, mm; text in single quotes is literal, '' is one quote),
// with the quotes removed: "H.mm" gives ".", "HH 'h' mm" gives " h ", "HHmm" gives "".
// Unreadable (nullopt) without an hour field followed by a minute field, or when another field
// stands between them. Bytes are passed through, so UTF-8 text stays UTF-8.
std::optional<std::string> TimeSeparatorFromFormat(std::string_view qtShortTimeFormat);

// The separator the clock label uses: a separator of exactly one character (one UTF-8 code
// point) as it is, an empty one as nothing, a longer or unreadable one as ":".
std::string EffectiveSeparator(const std::optional<std::string>& sep);

// "hh" + sep + "nn": the hour 00 to 23 and the minute 00 to 59, each two digits. Throws
// ETimeError for a field out of range.
std::string ClockLabelText(int hour, int minute, std::string_view sep);
