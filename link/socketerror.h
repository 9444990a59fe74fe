#pragma once

#include <string>

// The link reports failures by Windows Sockets codes, whatever the system's own numbers are.
namespace wsa {
constexpr int kInterrupted = 10004;
constexpr int kAccess = 10013;
constexpr int kInvalid = 10022;
constexpr int kTooManyFiles = 10024;
constexpr int kWouldBlock = 10035;
constexpr int kNotSocket = 10038;
constexpr int kAddrInUse = 10048;
constexpr int kAddrNotAvail = 10049;
constexpr int kNetUnreach = 10051;
constexpr int kConnAborted = 10053;
constexpr int kConnReset = 10054;
constexpr int kNoBufs = 10055;
constexpr int kNotConn = 10057;
constexpr int kShutdown = 10058;
constexpr int kTimedOut = 10060;
constexpr int kConnRefused = 10061;
constexpr int kHostUnreach = 10065;
constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoRecovery = 11003;
constexpr int kNoData = 11004;
}  // namespace wsa

// The Windows Sockets code for a POSIX errno value. A value with no counterpart is passed on
// unchanged (it is below 10000, so it never collides with a Windows code).
int WinsockCodeFromErrno(int err);

// The code for a failed getaddrinfo: eai is its result, err the errno saved right after it
// (used for EAI_SYSTEM). A name the lookup does not know is 11001.
int WinsockCodeFromLookup(int eai, int err);

// The usual description of a Windows Sockets code ("Connection refused."); for a passed-on
// errno value the system's description.
std::string WinsockErrorText(int code);

// "Socket Error # <code>" CR LF "<text>".
std::string SocketErrorMessage(int code);
