/*
 * Checks by table how Linux errno values and resolver failures become Winsock numbers, and how
 * such a number becomes the text of an exception. Each table pairs a struct of input and expected
 * result with a parameterized fixture, so one test body runs once per row and a new case needs
 * only a new row. The rows open no socket and share no state, so their order does not matter.
 */
#include "link/socketerror.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "link/linkerror.h"

namespace {

struct TErrnoCase {
  int Errno;
  int Code;
};

class ErrnoMapTest : public testing::TestWithParam<TErrnoCase> {};

TEST_P(ErrnoMapTest, MapsToWinsockCode) {
  EXPECT_EQ(WinsockCodeFromErrno(GetParam().Errno), GetParam().Code);
}

// EIO stands for values without a Winsock number of their own: they come back unchanged, so 5
// stays 5. Several values may share a code, as EACCES and EPERM share 10013, so a code cannot be
// turned back into its errno.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMapTest,
    testing::Values(TErrnoCase{ECONNREFUSED, 10061}, TErrnoCase{EHOSTUNREACH, 10065},
                    TErrnoCase{ENETUNREACH, 10051}, TErrnoCase{ETIMEDOUT, 10060},
                    TErrnoCase{ECONNRESET, 10054}, TErrnoCase{EPIPE, 10058},
                    TErrnoCase{ECONNABORTED, 10053}, TErrnoCase{EADDRINUSE, 10048},
                    TErrnoCase{EADDRNOTAVAIL, 10049}, TErrnoCase{EMFILE, 10024},
                    TErrnoCase{ENOBUFS, 10055}, TErrnoCase{ENOTCONN, 10057},
                    TErrnoCase{EACCES, 10013}, TErrnoCase{ENOTSOCK, 10038}, TErrnoCase{EIO, EIO},
                    // Further errno values for one code, and no error at all.
                    TErrnoCase{EPERM, 10013}, TErrnoCase{ENFILE, 10024}, TErrnoCase{ENOMEM, 10055},
                    TErrnoCase{ESHUTDOWN, 10058}, TErrnoCase{0, 0}));

struct THostErrorCase {
  int HostError;
  // Decides the code only beside NETDB_INTERNAL, which says that the cause is in errno: ENOMEM
  // then gives 10055, as in the errno table. With TRY_AGAIN the EAGAIN here must not matter, and
  // 11002 is expected.
  int Errno;
  int Code;
};

class HostErrorMapTest : public testing::TestWithParam<THostErrorCase> {};

TEST_P(HostErrorMapTest, MapsToWinsockCode) {
  EXPECT_EQ(WinsockCodeFromHostError(GetParam().HostError, GetParam().Errno), GetParam().Code);
}

INSTANTIATE_TEST_SUITE_P(Table, HostErrorMapTest,
                         testing::Values(THostErrorCase{HOST_NOT_FOUND, 0, 11001},
                                         THostErrorCase{TRY_AGAIN, EAGAIN, 11002},
                                         THostErrorCase{NO_RECOVERY, 0, 11003},
                                         THostErrorCase{NO_DATA, 0, 11004},
                                         THostErrorCase{NETDB_INTERNAL, ENOMEM, 10055}));

struct TTextCase {
  int Code;
  // Compared in full, so the CR LF after the number and the final period count too.
  const char* Message;
};

class SocketErrorTextTest : public testing::TestWithParam<TTextCase> {};

// The text is read through the derived type and through the base reference, and both must give the
// same whole message.
TEST_P(SocketErrorTextTest, CarriesCodeAndText) {
  const ESocketError e(GetParam().Code);
  EXPECT_EQ(e.Code(), GetParam().Code);
  EXPECT_STREQ(e.what(), GetParam().Message);
  const ELinkError& base = e;  // one handler catches every link failure
  EXPECT_EQ(base.Message(), GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketErrorTextTest,
    testing::Values(
        TTextCase{10048, "Socket Error # 10048\r\nAddress already in use."},
        TTextCase{10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
        TTextCase{10054, "Socket Error # 10054\r\nConnection reset by peer."},
        TTextCase{10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
        TTextCase{10060, "Socket Error # 10060\r\nConnection timed out."},
        TTextCase{10061, "Socket Error # 10061\r\nConnection refused."},
        TTextCase{10065, "Socket Error # 10065\r\nNo route to host."},
        TTextCase{11001, "Socket Error # 11001\r\nHost not found."},
        TTextCase{10013, "Socket Error # 10013\r\nAccess denied."},
        TTextCase{11004, "Socket Error # 11004\r\nValid name, no address of the requested type."},
        // A passed-on errno value: the system's description.
        TTextCase{EIO, "Socket Error # 5\r\nInput/output error."}));

}  // namespace
