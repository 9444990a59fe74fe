#pragma once

#include <string>

// The link reports failures by Windows Sockets codes, whatever the system's own numbers are.
// Every code, the errno values it stands for and its text are one table in socketerror.cpp;
// these are the codes the link itself tells apart.
namespace wsa {
constexpr int kAddrInUse = 10048;
constexpr int kConnAborted = 10053;
constexpr int kConnReset = 10054;
constexpr int kShutdown = 10058;
constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoRecovery = 11003;
constexpr int kNoData = 11004;
}  // namespace wsa

// The Windows Sockets code for a POSIX errno value. A value with no counterpart is passed on
// unchanged (it is below 10000, so it never collides with a Windows code).
int WinsockCodeFromErrno(int err);

// The code for a failed gethostbyname2_r: herr is its h_errno, err its result (used for
// NETDB_INTERNAL). A name the lookup does not know is 11001.
int WinsockCodeFromHostError(int herr, int err);

// The usual description of a Windows Sockets code ("Connection refused."); for a passed-on
// errno value the system's description.
std::string WinsockErrorText(int code);

// "Socket Error # <code>" CR LF "<text>".
std::string SocketErrorMessage(int code);
