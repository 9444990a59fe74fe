/*
 * Feeds byte strings to a Telnet parser and compares the answers it hands to a callback, byte for
 * byte, with answers written in hex. In that hex FF is IAC, FB to FE are WILL, WONT, DO and DONT,
 * and FA and F0 open and close a sub-negotiation. A table case sends its reads through one parser,
 * so what is kept between reads shows. Separate tests cover the terminal name, a callback that
 * refuses and the position a read ends in.
 */
#include "link/telnetparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linktestutil.h"

namespace {

// IAC SB 18, then 00 for IS, the letters "dumb", IAC SE: the answer of a parser built without a
// terminal name or with an empty one.
const std::string kDumbAnswer = Hex("FF FA 18 00 64 75 6D 62 FF F0");

struct TParseCase {
  const char* Name;
  std::vector<std::string> Reads;    // one Feed per read
  std::vector<std::string> Answers;  // in order
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TParseCase& c) {
  return os << c.Name;
}

class TelnetParserTest : public testing::TestWithParam<TParseCase> {};

TEST_P(TelnetParserTest, AnswersRequests) {
  TTelnetParser parser;
  std::vector<std::string> answers;
  for (const std::string& read : GetParam().Reads) {
    // Feed returns the number of bytes consumed. As this callback never refuses, that is the whole
    // read, even one that ends inside a command: the parser remembers its place and the tail is
    // not passed again.
    EXPECT_EQ(parser.Feed(read,
                          [&](std::string_view a) {
                            answers.emplace_back(a);
                            return true;
                          }),
              read.size());
  }
  EXPECT_EQ(answers, GetParam().Answers);
}

// A sub-negotiation is answered if its last data byte is 01, whatever the option: data 02 01 gets
// the answer, 01 02 does not. A doubled FF inside counts as one data byte, so 01 FF FF ends in FF
// and gets nothing. FA inside an open sub-negotiation closes it as F0 would, then starts a new one
// without data; NewSubStartsUncounted therefore gets one answer, not two.
INSTANTIATE_TEST_SUITE_P(
    Table, TelnetParserTest,
    testing::Values(
        TParseCase{"WillEcho", {Hex("FF FB 01")}, {Hex("FF FD 01")}},
        TParseCase{"WillEndOfRecord", {Hex("FF FB 19")}, {Hex("FF FD 19")}},
        TParseCase{"WillTerminalTypeRefused", {Hex("FF FB 18")}, {Hex("FF FE 18")}},
        TParseCase{"WillOtherRefused", {Hex("FF FB 03")}, {Hex("FF FE 03")}},
        TParseCase{"WillIacRefused", {Hex("FF FB FF")}, {Hex("FF FE FF")}},
        TParseCase{"WontEcho", {Hex("FF FC 01")}, {Hex("FF FE 01")}},
        TParseCase{"WontOther", {Hex("FF FC 22")}, {Hex("FF FE 22")}},
        TParseCase{"DoEcho", {Hex("FF FD 01")}, {Hex("FF FB 01")}},
        TParseCase{"DoTerminalType", {Hex("FF FD 18")}, {Hex("FF FB 18")}},
        TParseCase{"DoEndOfRecordRefused", {Hex("FF FD 19")}, {Hex("FF FC 19")}},
        TParseCase{"Do37Refused", {Hex("FF FD 25")}, {Hex("FF FC 25")}},
        TParseCase{"Dont31", {Hex("FF FE 1F")}, {Hex("FF FC 1F")}},
        TParseCase{"DontEcho", {Hex("FF FE 01")}, {Hex("FF FC 01")}},
        TParseCase{"RepeatedAnsweredEachTime",
                   {Hex("FF FB 01 FF FB 01")},
                   {Hex("FF FD 01"), Hex("FF FD 01")}},
        TParseCase{"InRequestOrder",
                   {Hex("FF FD 18 FF FB 01 FF FE 05")},
                   {Hex("FF FB 18"), Hex("FF FD 01"), Hex("FF FC 05")}},
        TParseCase{"AmongData", {"login:" + Hex("FF FD 18") + "x"}, {Hex("FF FB 18")}},
        TParseCase{"IacIacIsData", {Hex("FF FF FB 01")}, {}},
        TParseCase{"IacIacThenRequest", {Hex("FF FF FF FD 01")}, {Hex("FF FB 01")}},
        TParseCase{"AytGetsNothing", {Hex("FF F6")}, {}},
        TParseCase{"NopSeGaGetNothing", {Hex("FF F1 FF F0 FF F9 FF EF 01")}, {}},
        TParseCase{"CommandThenRequest", {Hex("FF F6 FF FD 01")}, {Hex("FF FB 01")}},
        TParseCase{"TerminalTypeSend", {Hex("FF FA 18 01 FF F0")}, {kDumbAnswer}},
        TParseCase{
            "DoThenSend", {Hex("FF FD 18 FF FA 18 01 FF F0")}, {Hex("FF FB 18"), kDumbAnswer}},
        TParseCase{"SendOfAnyOption", {Hex("FF FA 05 01 FF F0")}, {kDumbAnswer}},
        TParseCase{"LastDataByteCounts", {Hex("FF FA 18 02 01 FF F0")}, {kDumbAnswer}},
        TParseCase{"SendNotLast", {Hex("FF FA 18 01 02 FF F0")}, {}},
        TParseCase{"TerminalTypeIs", {Hex("FF FA 18 00 FF F0")}, {}},
        TParseCase{"NoDataByte", {Hex("FF FA 18 FF F0")}, {}},
        TParseCase{"EscapedIacIsData", {Hex("FF FA 18 FF FF 01 FF F0")}, {kDumbAnswer}},
        TParseCase{"EscapedIacLast", {Hex("FF FA 18 01 FF FF FF F0")}, {}},
        TParseCase{"IacAsOptionDropsNext", {Hex("FF FA FF 01 FF F0 FF FD 01")}, {Hex("FF FB 01")}},
        TParseCase{"AbandonedSubNegotiation", {Hex("FF FA 18 01 FF 05 FF F0")}, {}},
        TParseCase{"AbandonedThenRequest", {Hex("FF FA 18 01 FF 05 FF FD 01")}, {Hex("FF FB 01")}},
        TParseCase{"SbEndsSubAndStartsNew",
                   {Hex("FF FA 18 01 FF FA 18 01 FF F0")},
                   {kDumbAnswer, kDumbAnswer}},
        TParseCase{"NewSubStartsUncounted", {Hex("FF FA 18 01 FF FA 18 FF F0")}, {kDumbAnswer}},
        TParseCase{"UnfinishedGetsNothing", {Hex("FF FD"), Hex("")}, {}},
        // The position carries from one read to the next of the same parser...
        TParseCase{"CommandAcrossReads", {Hex("FF"), Hex("FD 01")}, {Hex("FF FB 01")}},
        // ...but each read counts sub-negotiation data afresh.
        TParseCase{"SubDataCountedPerRead", {Hex("FF FA 18 01"), Hex("FF F0")}, {}},
        TParseCase{"SubDataInLaterRead", {Hex("FF FA 18"), Hex("01 FF F0")}, {kDumbAnswer}}));

TEST(TelnetParserTest, TerminalNamedUnchanged) {
  const struct {
    std::string Terminal;
    std::string Answer;
  } cases[] = {
      {"vt100", Hex("FF FA 18 00") + "vt100" + Hex("FF F0")},
      {"", kDumbAnswer},
      {Hex("41 FF 42"), Hex("FF FA 18 00 41 FF 42 FF F0")},  // no byte doubled
  };
  for (const auto& c : cases) {
    TTelnetParser parser(c.Terminal);
    std::string answer;
    parser.Feed(Hex("FF FA 18 01 FF F0"), [&](std::string_view a) {
      // Appending makes a surplus answer lengthen the string and fail the comparison.
      answer += a;
      return true;
    });
    EXPECT_EQ(answer, c.Answer) << c.Terminal;
  }
}

TEST(TelnetParserTest, RefusedAnswerStopsTheParse) {
  TTelnetParser parser;
  int answers = 0;
  const std::string bytes = Hex("FF FD 01 FF FD 18 FF FD 03");
  // The second call returns false (2 < 2), so parsing ends behind the second request: 2 * 3 = 6
  // bytes consumed. The third request is never answered, or the count would be 3.
  EXPECT_EQ(parser.Feed(bytes, [&](std::string_view) { return ++answers < 2; }), 6u);
  EXPECT_EQ(answers, 2);
}

TEST(TelnetParserTest, PositionAfterUnfinishedCommand) {
  const auto any = [](std::string_view) { return true; };
  TTelnetParser inDo;
  inDo.Feed(Hex("41 FF FD"), any);
  EXPECT_EQ(inDo.Position(), TTelnetParser::TPosition::AfterDo);
  TTelnetParser inSub;
  // The read stops before IAC SE, so the parser is left among the data bytes.
  inSub.Feed(Hex("FF FA 18 01"), any);
  EXPECT_EQ(inSub.Position(), TTelnetParser::TPosition::SubData);
  EXPECT_EQ(TTelnetParser().Position(), TTelnetParser::TPosition::Data);
}

}  // namespace
