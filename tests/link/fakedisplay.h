#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A display for tests of the link: a TCP port on a loopback address (127.x.y.z only) that plays
// one behaviour and records what every connection it accepted brought. One thread of its own
// serves all connections; every member is thread-safe. Set-up failures throw
// std::runtime_error.
class TFakeDisplay {
 public:
  enum class TMode {
    Accept,       // accept, send Greeting, then only read
    SendClose,    // accept, send Greeting, end its own stream Delay after the accept; go on reading
    Reset,        // accept, send Greeting, reset the connection Delay after the accept
    Refuse,       // the port is held but nothing listens: connection requests are refused
    NeverAccept,  // listens with a full accept queue: requests are dropped, connects stay pending
    AcceptLate,   // as NeverAccept until Delay has passed, then as Accept
    // accept with the smallest receive buffer, send Greeting, then never read: what the link
    // sends stays in the buffers, and once they are full its sends make no progress; the
    // sessions stay open until the display goes
    NeverRead,
  };
  // One accepted connection.
  struct TSession {
    std::string Received;   // every byte read, in order
    bool SawEnd = false;    // the link's end of stream (or a read error) was read
    bool SentEnd = false;   // this display ended its own stream (SendClose)
    bool WasReset = false;  // this display reset the connection
    bool Closed = false;    // this display's socket is closed (after SawEnd or WasReset)
    std::chrono::steady_clock::time_point AcceptedAt, EndedAt;  // EndedAt: when Closed
  };
  using TClock = std::chrono::steady_clock;

  // Greeting is sent right after each accept; Delay is the wait of SendClose, Reset and
  // AcceptLate;
  // port 0 is a free port chosen by the system.
  explicit TFakeDisplay(TMode mode = TMode::Accept, std::string greeting = {},
                        std::chrono::milliseconds delay = {}, std::string address = "127.0.0.1",
                        uint16_t port = 0);
  ~TFakeDisplay();
  TFakeDisplay(const TFakeDisplay&) = delete;
  TFakeDisplay& operator=(const TFakeDisplay&) = delete;

  const std::string& Address() const { return FAddress; }
  uint16_t Port() const { return FPort; }

  std::vector<TSession> Sessions() const;
  // Waits until done(sessions) holds; false once timeout has passed without it.
  bool WaitUntil(const std::function<bool(const std::vector<TSession>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until session number `session` exists and has received `bytes` somewhere.
  bool WaitReceived(size_t session, std::string_view bytes,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until session number `session` exists and is closed.
  bool WaitClosed(size_t session,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until session number `session` exists and this display has ended its stream or reset
  // the connection.
  bool WaitDisplayEnded(size_t session,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until `count` sessions exist and all are closed.
  bool WaitAllClosed(size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Sends bytes on an open session, as a later transmission. False if it is closed.
  bool Send(size_t session, std::string_view bytes);

 private:
  void FillQueue();
  void Loop();
  void AcceptOne();
  void ReadSession(size_t index);
  void ResetSession(size_t index);
  void EndSession(size_t index);
  void EndSessionLocked(size_t index);
  int PollTimeoutMs(TClock::time_point now) const;

  const TMode FMode;
  const std::string FGreeting;
  const std::chrono::milliseconds FDelay;
  const std::string FAddress;
  uint16_t FPort = 0;
  int FListener = -1;
  int FWake = -1;
  std::vector<int> FDummies;          // client ends of the connections that fill the queue
  std::vector<uint16_t> FDummyPorts;  // their local ports, to tell them apart when accepted
  bool FAccepting = false;            // only the loop thread touches this
  TClock::time_point FAcceptFrom;

  mutable std::mutex FMutex;  // guards the sessions and their descriptors
  mutable std::condition_variable FChanged;
  std::vector<TSession> FSessions;
  std::vector<int> FSessionFds;            // -1 once closed
  std::vector<TClock::time_point> FActAt;  // when SendClose ends, or Reset resets, the session
  std::thread FThread;
};
