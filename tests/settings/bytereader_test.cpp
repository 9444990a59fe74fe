#include "settings/bytereader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "tests/settings/records.h"

namespace {

TEST(ByteReader, ReadsEachKindInOrderToTheEnd) {
  const std::string bytes = Bytes({3}) + "abc" + LittleEndian32(-2) + "z" + "tail";
  TByteReader in(bytes);
  EXPECT_EQ(in.Left(), bytes.size());
  EXPECT_EQ(in.ShortString(), "abc");
  EXPECT_EQ(in.Int32(), -2);
  EXPECT_EQ(in.Peek(), 'z');
  EXPECT_EQ(in.Byte(), 'z');
  char tail[4];
  ASSERT_TRUE(in.Read(tail, sizeof tail));
  EXPECT_EQ(std::string(tail, sizeof tail), "tail");
  EXPECT_EQ(in.Left(), 0u);
  EXPECT_EQ(in.Peek(), std::nullopt);
  EXPECT_EQ(in.Byte(), std::nullopt);
  // Nothing asked, nothing missing, even at the end.
  EXPECT_EQ(in.Bytes(0), "");
  EXPECT_TRUE(in.Read(nullptr, 0));
}

// A read that asks for more than is left fails and leaves the position where it was.
struct TShortCase {
  const char* Name;
  std::string Bytes;
  std::function<bool(TByteReader&)> Reads;  // true when the read handed something out
};

std::ostream& operator<<(std::ostream& os, const TShortCase& c) {
  return os << c.Name;
}

class ByteReaderShortTest : public testing::TestWithParam<TShortCase> {};

TEST_P(ByteReaderShortTest, ReadsNothing) {
  const TShortCase& c = GetParam();
  TByteReader in(c.Bytes);
  EXPECT_FALSE(c.Reads(in));
  EXPECT_EQ(in.Left(), c.Bytes.size());
  EXPECT_EQ(in.Bytes(c.Bytes.size()), c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteReaderShortTest,
    testing::Values(
        TShortCase{"Bytes", "abc", [](TByteReader& in) { return in.Bytes(4).has_value(); }},
        TShortCase{"BytesAsManyAsTheAddressSpace", "abc",
                   [](TByteReader& in) {
                     return in.Bytes(std::numeric_limits<size_t>::max()).has_value();
                   }},
        TShortCase{"Read", "abc",
                   [](TByteReader& in) {
                     char into[4];
                     return in.Read(into, sizeof into);
                   }},
        TShortCase{"Int32", "abc", [](TByteReader& in) { return in.Int32().has_value(); }},
        TShortCase{"ShortStringLongerThanTheRest", Bytes({4}) + "abc",
                   [](TByteReader& in) { return in.ShortString().has_value(); }},
        TShortCase{"ByteOfNothing", "", [](TByteReader& in) { return in.Byte().has_value(); }}),
    [](const testing::TestParamInfo<TShortCase>& info) { return info.param.Name; });

}  // namespace
