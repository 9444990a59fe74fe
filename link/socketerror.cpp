#include "link/socketerror.h"

#include <netdb.h>

#include <cerrno>
#include <system_error>

namespace {

struct TWinsockCode {
  int Errno;  // 0: no errno stands for this code (the name lookup's codes)
  int Code;
  const char* Text;  // nullptr: a further errno for the code of the row above
};

// Both directions read this one table: errno -> code takes the row of that errno, code -> text
// the row of that code that carries a text.
constexpr TWinsockCode kCodes[] = {
    {EINTR, 10004, "Interrupted system call."},
    {EBADF, 10009, "Bad file number."},
    {EACCES, 10013, "Access denied."},
    {EPERM, 10013, nullptr},
    {EFAULT, 10014, "Bad address."},
    {EINVAL, 10022, "Invalid argument."},
    {EMFILE, 10024, "Too many open files."},
    {ENFILE, 10024, nullptr},
    {EAGAIN, 10035, "Operation would block."},
    {EINPROGRESS, 10036, "Operation now in progress."},
    {EALREADY, 10037, "Operation already in progress."},
    {ENOTSOCK, 10038, "Socket operation on non-socket."},
    {EDESTADDRREQ, 10039, "Destination address required."},
    {EMSGSIZE, 10040, "Message too long."},
    {EPROTOTYPE, 10041, "Protocol wrong type for socket."},
    {ENOPROTOOPT, 10042, "Bad protocol option."},
    {EPROTONOSUPPORT, 10043, "Protocol not supported."},
    {ESOCKTNOSUPPORT, 10044, "Socket type not supported."},
    {EOPNOTSUPP, 10045, "Operation not supported on socket."},
    {EPFNOSUPPORT, 10046, "Protocol family not supported."},
    {EAFNOSUPPORT, 10047, "Address family not supported by protocol family."},
    {EADDRINUSE, 10048, "Address already in use."},
    {EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
    {ENETDOWN, 10050, "Network is down."},
    {ENETUNREACH, 10051, "Network is unreachable."},
    {ENETRESET, 10052, "Net dropped connection or reset."},
    {ECONNABORTED, 10053, "Software caused connection abort."},
    {ECONNRESET, 10054, "Connection reset by peer."},
    {ENOBUFS, 10055, "No buffer space available."},
    {ENOMEM, 10055, nullptr},
    {EISCONN, 10056, "Socket is already connected."},
    {ENOTCONN, 10057, "Socket is not connected."},
    // Linux gives EPIPE for a send after its own shutdown and after the peer's reset has been
    // met once: both are "cannot send after the socket is closed".
    {EPIPE, 10058, "Cannot send or receive after socket is closed."},
    {ESHUTDOWN, 10058, nullptr},
    {ETOOMANYREFS, 10059, "Too many references, cannot splice."},
    {ETIMEDOUT, 10060, "Connection timed out."},
    {ECONNREFUSED, 10061, "Connection refused."},
    {ELOOP, 10062, "Too many levels of symbolic links."},
    {ENAMETOOLONG, 10063, "File name too long."},
    {EHOSTDOWN, 10064, "Host is down."},
    {EHOSTUNREACH, 10065, "No route to host."},
    {0, 11001, "Host not found."},
    {0, 11002, "Non-authoritative host not found, or server failure."},
    {0, 11003, "Non-recoverable name lookup failure."},
    {0, 11004, "Valid name, no address of the requested type."},
};

}  // namespace

int WinsockCodeFromErrno(int err) {
  if (err == 0) return 0;
  for (const TWinsockCode& row : kCodes) {
    if (row.Errno == err) return row.Code;
  }
  return err;
}

int WinsockCodeFromHostError(int herr, int err) {
  switch (herr) {
    case HOST_NOT_FOUND:
      return wsa::kHostNotFound;
    case TRY_AGAIN:
      return wsa::kTryAgain;
    case NO_DATA:
      return wsa::kNoData;
    case NETDB_INTERNAL:
      return WinsockCodeFromErrno(err);
    default:
      return wsa::kNoRecovery;
  }
}

std::string WinsockErrorText(int code) {
  for (const TWinsockCode& row : kCodes) {
    if (row.Code == code && row.Text != nullptr) return row.Text;
  }
  return std::generic_category().message(code) + ".";
}

std::string SocketErrorMessage(int code) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + WinsockErrorText(code);
}
