#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The telnet command bytes (RFC 854) and options the link knows.
namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kEndOfRecord = 25;
constexpr uint8_t kSend = 1;
constexpr uint8_t kIs = 0;
}  // namespace telnet

// Finds the option requests in what a display sends and forms their answers:
//   IAC WILL x -> IAC DO x for ECHO and END-OF-RECORD, else IAC DONT x
//   IAC DO x   -> IAC WILL x for ECHO and TERMINAL-TYPE, else IAC WONT x
//   IAC WONT x -> IAC DONT x;  IAC DONT x -> IAC WONT x
//   IAC SB .. IAC SE whose last data byte is SEND -> IAC SB TERMINAL-TYPE IS <terminal> IAC SE
// Everything else (data, IAC IAC, other commands, abandoned sub-negotiations) gets no answer.
// Requests are answered every time they come; nothing is remembered of what was agreed.
// Not thread-safe: one parser belongs to one connection's reader.
class TTelnetParser {
 public:
  enum class TPosition {
    Data,
    AfterIac,
    AfterWill,
    AfterWont,
    AfterDo,
    AfterDont,
    AfterSb,
    AfterSbIac,
    SubData,
    SubIac,
  };
  // Takes one answer; returning false stops the parse (the answer could not be written).
  using TAnswerSink = std::function<bool(std::string_view answer)>;

  // terminal: the type named in the terminal-type answer, unchanged (no byte doubled); empty
  // stands for "dumb".
  explicit TTelnetParser(std::string terminal = "dumb");

  // Parses the bytes of one read from the current position, handing each answer to sink the
  // moment it is found. The sub-negotiation's data count starts afresh with every read.
  // Returns how many bytes were parsed: all of them, or up to the answer that sink refused.
  size_t Feed(std::string_view bytes, const TAnswerSink& sink);

  TPosition Position() const { return FPosition; }

 private:
  bool EndSubNegotiation(const TAnswerSink& sink);

  std::string FTerminal;
  TPosition FPosition = TPosition::Data;
  int FSubCount = 0;
  uint8_t FSubLast = 0;
};
