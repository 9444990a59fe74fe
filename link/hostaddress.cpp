#include "link/hostaddress.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/asciitext.h"
#include "link/linkerror.h"
#include "link/socketerror.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits in the given base to the end of the text; the value stops growing past 255 so that
// long texts cannot overflow.
std::optional<int> Digits(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0 || d >= base) return std::nullopt;
    value = value * base + d;
    if (value > 255) value = 256;
  }
  return value;
}

// The number test of one part: a value from 0 to 255, or nothing.
std::optional<int> PartValue(std::string_view part) {
  size_t i = 0;
  while (i < part.size() && part[i] == ' ') ++i;
  std::string_view rest = part.substr(i);
  std::optional<int> value;
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    value = Digits(rest.substr(2), 16);
  } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
    value = Digits(rest.substr(1), 16);
  } else {
    bool negative = false;
    if (rest.starts_with("+") || rest.starts_with("-")) {
      negative = rest[0] == '-';
      rest.remove_prefix(1);
    }
    value = Digits(rest, 10);
    if (value && negative && *value != 0) value.reset();
  }
  if (value && *value > 255) value.reset();
  return value;
}

}  // namespace

std::optional<TIPv4Address> ParseHostText(std::string_view text) {
  if (SameAsciiText(text, "LOCALHOST")) return TIPv4Address{127, 0, 0, 1};
  TIPv4Address address{};
  for (int i = 0; i < 4; ++i) {
    std::string_view part = text;
    if (i < 3) {
      size_t dot = text.find('.');
      part = text.substr(0, dot);
      text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    std::optional<int> value = PartValue(part);
    if (!value) return std::nullopt;
    address[i] = static_cast<uint8_t>(*value);
  }
  return address;
}

TIPv4Address ResolveHost(const std::string& text) {
  if (std::optional<TIPv4Address> address = ParseHostText(text)) return *address;
  // The system's lookup refuses the empty text as it would a name it does not know.
  if (text.empty()) throw ESocketError(wsa::kHostNotFound);
  // gethostbyname2_r gives the addresses in the order of the answer; getaddrinfo would sort
  // them by the system's address selection rules, and the first address must be the answer's.
  hostent entry{};
  hostent* answer = nullptr;
  std::vector<char> buffer(1024);
  int herr = 0;
  int result;
  while ((result = ::gethostbyname2_r(text.c_str(), AF_INET, &entry, buffer.data(), buffer.size(),
                                      &answer, &herr)) == ERANGE &&
         herr == NETDB_INTERNAL) {
    buffer.resize(buffer.size() * 2);
  }
  if (answer == nullptr) throw ESocketError(WinsockCodeFromHostError(herr, result));
  if (answer->h_length != 4 || answer->h_addr_list[0] == nullptr) {
    throw ESocketError(wsa::kNoData);
  }
  TIPv4Address address{};
  std::memcpy(address.data(), answer->h_addr_list[0], 4);  // network order: first byte first
  return address;
}
