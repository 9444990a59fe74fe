#include "link/hostaddress.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

// A name whose answer holds two addresses is served on the first of them, even where the
// system's address selection would put the other first. The lookup runs in a child process with
// a mount namespace of its own, where a hosts file and a selection policy of the test's stand in
// for the system's, and a network namespace of its own with no network: no query can leave.
TEST(ResolveHostTest, KeepsTheOrderOfTheAnswer) {
  char dir[] = "/tmp/vellxnet-hosts-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::filesystem::path base(dir);
  const std::pair<const char*, const char*> files[] = {
      {"/etc/hosts", "127.0.0.2 vellxnet-pair\n127.0.0.3 vellxnet-pair\n"},
      {"/etc/nsswitch.conf", "hosts: files\n"},
      // getaddrinfo would now sort 127.0.0.3 first; the answer lists it second.
      {"/etc/gai.conf", "precedence ::ffff:127.0.0.3/128 100\n"},
  };
  for (const auto& [target, text] : files) {
    std::ofstream(base / std::filesystem::path(target).filename()) << text;
  }

  int result[2];
  ASSERT_EQ(::pipe(result), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(result[0]);
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(2);
    }
    for (const auto& [target, text] : files) {
      const std::string source = (base / std::filesystem::path(target).filename()).string();
      if (::access(target, F_OK) == 0 &&
          ::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
        ::_exit(2);
      }
    }
    try {
      const TIPv4Address address = ResolveHost("vellxnet-pair");
      (void)!::write(result[1], address.data(), address.size());
    } catch (const ESocketError&) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  TIPv4Address address{};
  const ssize_t n = ::read(result[0], address.data(), address.size());
  ::close(result[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::remove_all(base);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    GTEST_SKIP() << "no private mount and network namespace here (needs root): order not tested";
  }
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the name was not found";
  ASSERT_EQ(n, 4);
  EXPECT_EQ(address, (TIPv4Address{127, 0, 0, 2}));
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
