/*
 * Tests the base helpers: UTF-8 decoding and encoding, little-endian integers, the descriptor
 * owner, the program path and the text of a list error. The UTF-8 decoder is driven by a table of
 * good and broken sequences, and the encoder is checked by decoding its output again. The
 * descriptor test asks the kernel whether a number is still open rather than trusting the owner
 * object.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "base/fd.h"
#include "base/littleendian.h"
#include "base/programpath.h"
#include "base/utf8.h"

namespace {

struct TUtf8Case {
  const char* Name;
  std::string Bytes;
  char32_t Point;
  std::size_t Length;
  bool Valid;
};

class Utf8Test : public ::testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf8Test, DecodesOneStep) {
  const TUtf8Case& c = GetParam();
  const TUtf8Step step = DecodeUtf8(c.Bytes);
  EXPECT_EQ(step.Point, c.Point);
  EXPECT_EQ(step.Length, c.Length);
  EXPECT_EQ(step.Valid, c.Valid);
  // One code point means a valid step that uses up the whole string: "MoreBehind" decodes well but
  // takes 2 of 3 bytes, so it must be refused.
  EXPECT_EQ(IsOneCodePoint(c.Bytes), c.Valid && c.Length == c.Bytes.size());
}

// A bad sequence gives U+FFFD, and Length says how many bytes that step covers. E2 80 is a proper
// beginning that stops early, so both bytes go at once; C0 can never begin a character, so C0 BA
// gives up just one.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Test,
    ::testing::Values(
        TUtf8Case{.Name = "Ascii", .Bytes = ":", .Point = U':', .Length = 1, .Valid = true},
        TUtf8Case{.Name = "TwoBytes", .Bytes = "\xC3\xA9", .Point = 0xE9, .Length = 2, .Valid = true},
        TUtf8Case{.Name = "ThreeBytes", .Bytes = "\xE2\x80\xA4", .Point = 0x2024, .Length = 3, .Valid = true},
        TUtf8Case{.Name = "FourBytes", .Bytes = "\xF0\x9F\x95\x90", .Point = 0x1F550, .Length = 4, .Valid = true},
        TUtf8Case{.Name = "MoreBehind", .Bytes = "\xC3\xA9x", .Point = 0xE9, .Length = 2, .Valid = true},
        TUtf8Case{.Name = "Overlong", .Bytes = "\xC0\xBA", .Point = 0xFFFD, .Length = 1, .Valid = false},
        TUtf8Case{.Name = "OverlongThree", .Bytes = "\xE0\x80\xBA", .Point = 0xFFFD, .Length = 1, .Valid = false},
        TUtf8Case{.Name = "Surrogate", .Bytes = "\xED\xA0\x80", .Point = 0xFFFD, .Length = 1, .Valid = false},
        TUtf8Case{.Name = "PastMax", .Bytes = "\xF4\x90\x80\x80", .Point = 0xFFFD, .Length = 1, .Valid = false},
        TUtf8Case{.Name = "LoneContinuation", .Bytes = "\x80", .Point = 0xFFFD, .Length = 1, .Valid = false},
        TUtf8Case{.Name = "CutShort", .Bytes = "\xE2\x80", .Point = 0xFFFD, .Length = 2, .Valid = false},
        TUtf8Case{.Name = "CutByAscii", .Bytes = "\xF0\x9F\x95:", .Point = 0xFFFD, .Length = 3, .Valid = false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Utf8, AppendRoundTrips) {
  // U+FFFD is also a legal character, so Valid has to tell it from a decoding failure.
  for (char32_t cp : {U'\0', U'A', char32_t{0x7FF}, char32_t{0xFFFD}, char32_t{0x10FFFF}}) {
    std::string out;
    AppendUtf8(out, cp);
    const TUtf8Step step = DecodeUtf8(out);
    EXPECT_TRUE(step.Valid);
    EXPECT_EQ(step.Point, cp);
    EXPECT_EQ(step.Length, out.size());
  }
}

TEST(LittleEndian, Int32BytesAndBack) {
  for (int32_t v : {0, 1, -1, 0x12345678, INT32_MIN, INT32_MAX}) {
    std::string out;
    AppendInt32Le(out, v);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(ReadInt32Le(out.data()), v);
  }
  std::string out;
  AppendInt32Le(out, 0x0A0B0C0D);
  // The round trip alone would also pass with the bytes in the wrong order; this fixes the lowest
  // byte, 0D, first.
  EXPECT_EQ(out, std::string("\x0D\x0C\x0B\x0A", 4));
  EXPECT_EQ(ReadUnit16Le("\x34\x12"), char16_t{0x1234});
}

// F_GETFD changes nothing and fails on a number that is not open.
bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Fd, ClosesUnlessReleased) {
  // The plain numbers outlive the owners, so they can be tested after the scope ends.
  int kept = -1;
  int closed = -1;
  {
    TFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    TFd b(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a.Valid());
    closed = a.Get();
    kept = b.Release();
    EXPECT_FALSE(b.Valid());
    // A move leaves the source empty, so the descriptor has one owner and is closed once.
    TFd moved(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(moved.Get(), closed);
  }
  EXPECT_FALSE(IsOpen(closed));
  EXPECT_TRUE(IsOpen(kept));
  TFd reset(kept);
  reset.Reset();
  EXPECT_FALSE(IsOpen(kept));
}

TEST(ProgramPath, IsTheRunningFileAndStaysPut) {
  const std::string first = ProgramFilePath();
  EXPECT_EQ(first, std::filesystem::canonical("/proc/self/exe").string());
  // Equal addresses show that each call returns a reference to the same string.
  EXPECT_EQ(&ProgramFilePath(), &ProgramFilePath());
}

TEST(ListIndexText, NamesTheIndex) {
  EXPECT_STREQ(EStringListError::OutOfBounds(-1).what(), "List index out of bounds (-1)");
}

}  // namespace
