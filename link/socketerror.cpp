#include "link/socketerror.h"

#include <netdb.h>

#include <cerrno>
#include <system_error>

int WinsockCodeFromErrno(int err) {
  switch (err) {
    case EINTR:
      return wsa::kInterrupted;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return wsa::kAccess;
    case EFAULT:
      return 10014;
    case EINVAL:
      return wsa::kInvalid;
    case EMFILE:
    case ENFILE:
      return wsa::kTooManyFiles;
    case EAGAIN:
      return wsa::kWouldBlock;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return wsa::kNotSocket;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return wsa::kAddrInUse;
    case EADDRNOTAVAIL:
      return wsa::kAddrNotAvail;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return wsa::kNetUnreach;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return wsa::kConnAborted;
    case ECONNRESET:
      return wsa::kConnReset;
    case ENOBUFS:
    case ENOMEM:
      return wsa::kNoBufs;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return wsa::kNotConn;
    // Linux gives EPIPE for a send after its own shutdown and after the peer's reset has been
    // met once: both are "cannot send after the socket is closed".
    case EPIPE:
    case ESHUTDOWN:
      return wsa::kShutdown;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return wsa::kTimedOut;
    case ECONNREFUSED:
      return wsa::kConnRefused;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return wsa::kHostUnreach;
    default:
      return err;
  }
}

int WinsockCodeFromLookup(int eai, int err) {
  switch (eai) {
    case EAI_NONAME:
      return wsa::kHostNotFound;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return wsa::kNoData;
    case EAI_AGAIN:
      return wsa::kTryAgain;
    case EAI_MEMORY:
      return wsa::kNoBufs;
    case EAI_SYSTEM:
      return WinsockCodeFromErrno(err);
    default:
      return wsa::kNoRecovery;
  }
}

std::string WinsockErrorText(int code) {
  switch (code) {
    case 10004:
      return "Interrupted system call.";
    case 10009:
      return "Bad file number.";
    case 10013:
      return "Access denied.";
    case 10014:
      return "Bad address.";
    case 10022:
      return "Invalid argument.";
    case 10024:
      return "Too many open files.";
    case 10035:
      return "Operation would block.";
    case 10036:
      return "Operation now in progress.";
    case 10037:
      return "Operation already in progress.";
    case 10038:
      return "Socket operation on non-socket.";
    case 10039:
      return "Destination address required.";
    case 10040:
      return "Message too long.";
    case 10041:
      return "Protocol wrong type for socket.";
    case 10042:
      return "Bad protocol option.";
    case 10043:
      return "Protocol not supported.";
    case 10044:
      return "Socket type not supported.";
    case 10045:
      return "Operation not supported on socket.";
    case 10046:
      return "Protocol family not supported.";
    case 10047:
      return "Address family not supported by protocol family.";
    case 10048:
      return "Address already in use.";
    case 10049:
      return "Cannot assign requested address.";
    case 10050:
      return "Network is down.";
    case 10051:
      return "Network is unreachable.";
    case 10052:
      return "Net dropped connection or reset.";
    case 10053:
      return "Software caused connection abort.";
    case 10054:
      return "Connection reset by peer.";
    case 10055:
      return "No buffer space available.";
    case 10056:
      return "Socket is already connected.";
    case 10057:
      return "Socket is not connected.";
    case 10058:
      return "Cannot send or receive after socket is closed.";
    case 10059:
      return "Too many references, cannot splice.";
    case 10060:
      return "Connection timed out.";
    case 10061:
      return "Connection refused.";
    case 10062:
      return "Too many levels of symbolic links.";
    case 10063:
      return "File name too long.";
    case 10064:
      return "Host is down.";
    case 10065:
      return "No route to host.";
    case 11001:
      return "Host not found.";
    case 11002:
      return "Non-authoritative host not found, or server failure.";
    case 11003:
      return "Non-recoverable name lookup failure.";
    case 11004:
      return "Valid name, no address of the requested type.";
    default:
      return std::generic_category().message(code) + ".";
  }
}

std::string SocketErrorMessage(int code) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + WinsockErrorText(code);
}
