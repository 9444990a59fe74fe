/*
 * Runs a display's bytes through a state machine that picks out option requests and passes an
 * answer to the sink as soon as a request is complete. The position outlives a call to Feed, so a
 * command split between two reads is still recognised, whereas the count and last byte of a
 * sub-negotiation start again. A refused answer ends the call early.
 */
#include "link/telnetparser.h"

using namespace telnet;

namespace {

std::string Command(uint8_t verb, uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

}  // namespace

TTelnetParser::TTelnetParser(std::string terminal) : FTerminal(std::move(terminal)) {}

bool TTelnetParser::EndSubNegotiation(const TAnswerSink& sink) {
  // Without data counted in this read, or with a last byte other than SEND, there is nothing to
  // answer; true lets the parse go on.
  if (FSubCount == 0 || FSubLast != kSend) return true;
  if (FTerminal.empty()) FTerminal = "dumb";
  std::string answer{static_cast<char>(kIac), static_cast<char>(kSb),
                     static_cast<char>(kTerminalType), static_cast<char>(kIs)};
  answer += FTerminal;
  answer += static_cast<char>(kIac);
  answer += static_cast<char>(kSe);
  return sink(answer);
}

size_t TTelnetParser::Feed(std::string_view bytes, const TAnswerSink& sink) {
  FSubCount = 0;
  FSubLast = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    bool sent = true;
    switch (FPosition) {
      case TPosition::Data:
        if (b == kIac) FPosition = TPosition::AfterIac;
        break;
      case TPosition::AfterIac:
        switch (b) {
          case kWill:
            FPosition = TPosition::AfterWill;
            break;
          case kWont:
            FPosition = TPosition::AfterWont;
            break;
          case kDo:
            FPosition = TPosition::AfterDo;
            break;
          case kDont:
            FPosition = TPosition::AfterDont;
            break;
          case kSb:
            // FSubLast may still hold an older byte; the zero count keeps EndSubNegotiation from
            // acting on it.
            FSubCount = 0;
            FPosition = TPosition::AfterSb;
            break;
          default:
            FPosition = TPosition::Data;
            break;  // IAC IAC is data; the rest is dropped
        }
        break;
      case TPosition::AfterWill:
        sent = sink(Command(b == kEcho || b == kEndOfRecord ? kDo : kDont, b));
        FPosition = TPosition::Data;
        break;
      case TPosition::AfterWont:
        sent = sink(Command(kDont, b));
        FPosition = TPosition::Data;
        break;
      case TPosition::AfterDo:
        // Example: 255 253 24 passes AfterIac and AfterDo and yields 255 251 24; with option 3 the
        // answer is 255 252 3.
        sent = sink(Command(b == kEcho || b == kTerminalType ? kWill : kWont, b));
        FPosition = TPosition::Data;
        break;
      case TPosition::AfterDont:
        sent = sink(Command(kWont, b));
        FPosition = TPosition::Data;
        break;
      case TPosition::AfterSb:
        FPosition = b == kIac ? TPosition::AfterSbIac : TPosition::SubData;
        break;
      case TPosition::AfterSbIac:
        FPosition = TPosition::Data;
        break;
      case TPosition::SubData:
        if (b == kIac) {
          FPosition = TPosition::SubIac;
        } else {
          ++FSubCount;
          FSubLast = b;
        }
        break;
      case TPosition::SubIac:
        if (b == kSe) {
          sent = EndSubNegotiation(sink);
          FPosition = TPosition::Data;
        } else if (b == kSb) {
          // SB in place of SE closes the open sub-negotiation, answer included, and starts the
          // next one.
          sent = EndSubNegotiation(sink);
          FSubCount = 0;
          FPosition = TPosition::AfterSb;
        } else if (b == kIac) {
          // A doubled IAC is one data byte of 255, so an SE right after it is data too.
          ++FSubCount;
          FSubLast = kIac;
          FPosition = TPosition::SubData;
        } else {
          FPosition = TPosition::Data;
        }
        break;
    }
    // FPosition has already moved on, and i + 1 includes the byte that completed the refused
    // request.
    if (!sent) return i + 1;
  }
  return bytes.size();
}
