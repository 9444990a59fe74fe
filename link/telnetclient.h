#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

class TConnection;

// The display link: a telnet client that reaches one display at a time over IPv4 TCP, sends its
// bytes unchanged and answers the option requests in the display's first transmission.
//
// Threads: every member is called from one thread (the window's), one call at a time. Beside
// it run the connect attempt (only while Connect waits for it) and, from a successful Connect
// until the connection ends, one reader per connection. The reader waits with no time limit for
// the display's first transmission, reads it once (at most kRecvBufferSize bytes), writes the
// answers as it finds them and ends; at the display's end of stream it closes the link at once.
// No write waits without a bound: one of which the system takes nothing for
// TConnection::kStallLimitMs (2000 ms; the display has stopped reading and the buffers are
// full) fails with 10060, an answer as well as a message; a failed answer ends the reader. A
// message waits for one answer at most.
// An end of stream or a reset that the display sent before the look that noticed the connect is
// met inside Connect, as the reader would meet it, so that a Write right after Connect cannot go
// out before it; data ahead of it is left to the reader.
// Each connection's answers start from plain data: nothing carries over from an earlier one.
//
// Failures are ELinkError (ESocketError for a failed socket call or lookup) with the link's
// texts. After any failure of Connect no socket is left open.
class TTelnetClient {
 public:
  static constexpr uint16_t kDefaultPort = 23;
  static constexpr size_t kRecvBufferSize = 32768;

  using TClock = std::chrono::steady_clock;
  // Sleeps the calling thread until the given moment: the wait before each look at a connect
  // attempt. Tests pass one that also waits for their display to have acted by then.
  using TSleepUntil = std::function<void(TClock::time_point)>;

  // An empty sleepUntil stands for std::this_thread::sleep_until.
  explicit TTelnetClient(TSleepUntil sleepUntil = {});
  // Disconnects.
  ~TTelnetClient();
  TTelnetClient(const TTelnetClient&) = delete;
  TTelnetClient& operator=(const TTelnetClient&) = delete;

  // Stores the text; only Connect reads it. Any text is accepted.
  void SetHost(const std::string& host);
  const std::string& Host() const { return FHost; }
  void SetPort(uint16_t port);
  uint16_t Port() const { return FPort; }
  // The terminal type named in the terminal-type answer; empty stands for "dumb".
  void SetTerminal(const std::string& t);

  // Resolves Host (see ResolveHost), connects to it from any local address and a port the
  // system picks, and returns when the connection is open and its reader has started. The
  // attempt is looked at every 125 ms (see WaitInLooks), so this takes at least 125 ms; after
  // timeoutMs it is abandoned with "Connect timed out.". Blocks the caller throughout.
  // Throws "Already connected." while a connection is open (which is then left untouched),
  // "Cannot allocate socket.", "Could not bind socket. Address and port are already in use.",
  // ESocketError (bind, lookup, refused, unreachable, ...), "Thread creation error: %s".
  void Connect(int timeoutMs);

  // Sends the bytes unchanged, as one write that no answer of the reader is mixed into; returns
  // when the system has taken them all. Empty bytes do nothing. Throws "Not Connected" when no
  // Connect was tried since creation or the last Disconnect, "Connection Closed Gracefully." when
  // the connection has ended or no socket is open, "Disconnected." when the reader closed it
  // during the send, and ESocketError for a failed send (10053, 10054 and 10058 close it).
  // An answer under way goes out first; then the write fails with ESocketError 10060
  // ("Connection timed out.") once 2000 ms pass in which the system takes none of its bytes. A
  // 10060 leaves the socket open, as every code but those three does: part of the bytes may be
  // gone, and Connect fails with "Already connected." until Disconnect.
  void Write(std::string_view bytes);

  // Ends the stream towards the display, closes the socket and waits for the reader to end;
  // releases everything. Sends nothing else; never fails.
  void Disconnect() noexcept;

 private:
  void ReleaseConnection() noexcept;

  TSleepUntil FSleepUntil;
  std::string FHost;
  uint16_t FPort = kDefaultPort;
  std::string FTerminal = "dumb";
  bool FAttempted = false;
  std::shared_ptr<TConnection> FConnection;
  std::thread FReader;
};
