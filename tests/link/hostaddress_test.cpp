#include "link/hostaddress.h"

#include <gtest/gtest.h>

#include <optional>

#include "link/linkerror.h"

namespace {

struct THostCase {
  const char* Text;
  std::optional<TIPv4Address> Address;  // nothing: the text goes to the name lookup
};

std::ostream& operator<<(std::ostream& os, const THostCase& c) {
  return os << '"' << c.Text << '"';
}

constexpr TIPv4Address k192{192, 168, 1, 10};

class HostTextTest : public testing::TestWithParam<THostCase> {};

TEST_P(HostTextTest, ParsesOrLeavesToLookup) {
  EXPECT_EQ(ParseHostText(GetParam().Text), GetParam().Address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostTextTest,
    testing::Values(
        // LOCALHOST in any case, and only the bare word.
        THostCase{"localhost", TIPv4Address{127, 0, 0, 1}},
        THostCase{"LocalHost", TIPv4Address{127, 0, 0, 1}},
        THostCase{"LOCALHOST", TIPv4Address{127, 0, 0, 1}}, THostCase{" localhost", {}},
        THostCase{"localhost ", {}}, THostCase{"localhost.", {}},
        // Plain dotted addresses; blanks may stand in front of every part, never behind.
        THostCase{"192.168.1.10", k192}, THostCase{" 192.168.1.10", k192},
        THostCase{"192. 168.  1. 10", k192}, THostCase{"192.168.1.10 ", {}},
        THostCase{"192 .168.1.10", {}}, THostCase{"\t192.168.1.10", {}},
        THostCase{"127.0.0.1", TIPv4Address{127, 0, 0, 1}},
        THostCase{"0.0.0.0", TIPv4Address{0, 0, 0, 0}},
        THostCase{"255.255.255.255", TIPv4Address{255, 255, 255, 255}},
        // Hexadecimal prefixes, signs, leading zeros.
        THostCase{"$C0.$A8.1.10", k192}, THostCase{"0xC0.168.x1.10", k192},
        THostCase{"+192.168.01.010", k192},
        THostCase{"X1F.0X1f.0x0.$ff", TIPv4Address{31, 31, 0, 255}},
        THostCase{"-0.0.0.0", TIPv4Address{0, 0, 0, 0}},
        THostCase{"010.0.0.1", TIPv4Address{10, 0, 0, 1}},
        THostCase{"1.2.3.+0", TIPv4Address{1, 2, 3, 0}},
        THostCase{"0000000000000000000001.2.3.4", TIPv4Address{1, 2, 3, 4}},
        THostCase{"$00000000000000000FF.0.0.0", TIPv4Address{255, 0, 0, 0}},
        // Not dotted addresses.
        THostCase{"-$10.0.0.1", {}}, THostCase{"+0x10.0.0.1", {}}, THostCase{"-1.2.3.4", {}},
        THostCase{"256.1.1.1", {}}, THostCase{"$100.1.1.1", {}},
        THostCase{"99999999999999999999.1.1.1", {}}, THostCase{"1.2.3", {}},
        THostCase{"1.2.3.4.5", {}}, THostCase{"1.2.3.4.", {}}, THostCase{"1..2.3", {}},
        THostCase{"", {}}, THostCase{"...", {}}, THostCase{"0x.1.1.1", {}},
        THostCase{"$.1.1.1", {}}, THostCase{"x.1.1.1", {}}, THostCase{"+.1.1.1", {}},
        THostCase{"- 1.2.3.4", {}}, THostCase{"0x0x1.1.1.1", {}}, THostCase{"1e1.1.1.1", {}},
        THostCase{"$G.1.1.1", {}}, THostCase{"display-1", {}}));

TEST(ResolveHostTest, LiteralTextsNeedNoLookup) {
  EXPECT_EQ(ResolveHost("LocalHost"), (TIPv4Address{127, 0, 0, 1}));
  EXPECT_EQ(ResolveHost(" 127.0.0.2"), (TIPv4Address{127, 0, 0, 2}));
}

// The system's lookup takes "127.1" itself, without asking any server.
TEST(ResolveHostTest, LookupGivesFirstIPv4Address) {
  EXPECT_EQ(ResolveHost("127.1"), (TIPv4Address{127, 0, 0, 1}));
}

// The C library turns these texts down without asking a name server, so the tests stay on
// this machine.
TEST(ResolveHostTest, UnknownNameIsHostNotFound) {
  for (const char* text : {"", "no such display", "192.168.1.10 "}) {
    try {
      ResolveHost(text);
      ADD_FAILURE() << '"' << text << "\" resolved";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.Code(), 11001) << text;
      EXPECT_STREQ(e.what(), "Socket Error # 11001\r\nHost not found.") << text;
    }
  }
}

}  // namespace
