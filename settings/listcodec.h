#pragma once

#include <string>
#include <string_view>

#include "settings/liststrings.h"

// The list value: the lines of a list in one binary settings value.
//
//   0   32  class-name field, NUL-filled: "TListBoxStrings" when there are
//           lines, "EMPTY" when there are none (then the value ends at 34)
//   32   2  "03"
//   34  ..  component stream of a carrier object holding the lines:
//             "TPF0", 0x08 "TCarrier", 0x00 (empty object name),
//             0x12 "Persistent.Strings", 0x01 (list start),
//             one entry per line, 0x00 (list end), 0x00 (end of properties),
//             0x00 (end of child objects)
//
// Entries (lengths little-endian):
//   0x06  length byte, bytes            ASCII line of up to 255 bytes
//   0x0C  int32 length, bytes           ASCII line of 256 bytes or more
//   0x14  int32 length, UTF-8 bytes     any line with a byte of 0x80 or above
//   0x12  int32 units, UTF-16LE units   read only
// On reading, bytes above 0x7F in 0x06 and 0x0C entries are Windows-1252,
// the code page of files written on Windows.

// Encodes all lines. Throws EOutOfResources when a line or the value would
// not fit a 32-bit length.
std::string EncodeListValue(const TListStrings& lines);

// Applies a list value to lines:
//   - "EMPTY": lines cleared;
//   - "TListBoxStrings" then "03": drawing suspended, then the stream read:
//     a fault before the list start leaves the lines unchanged; at the list
//     start they are cleared, and each entry read is appended; a fault among
//     the entries stops there, keeping the lines read so far; drawing is
//     resumed in every case;
//   - anything else: lines unchanged.
// Faults of the value and failures of Append end the decoding quietly; only
// std::bad_alloc passes through.
void DecodeListValue(std::string_view value, TListStrings& lines);
