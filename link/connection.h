#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

#include "base/fd.h"

// One open TCP connection of the link, shared by the window thread and the connection's reader
// (hold it by shared_ptr: each connection has its own, so a reader never meets a later one).
// Thread-safe.
//
// The descriptor stays valid while any thread uses it. Close() marks the socket closed and
// shuts both directions down, which ends every wait, read and send on it at once (and the
// display sees the end of the stream); the descriptor itself is released by whoever stops
// using it last, so no thread ever acts on a released or reused descriptor. Before the release,
// whatever the display sent that was left unread is thrown away, so that the display sees a
// normal close and not a reset.
class TConnection {
 public:
  // Takes ownership of a connected, blocking socket.
  explicit TConnection(TFd fd);
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // The link has not closed the socket.
  bool IsOpen() const;
  // The display's end of stream was seen, or the link closed the socket after a failure.
  bool IsEnded() const;

  // Closes the socket if it is still open; ended marks the connection ended as well.
  void Close(bool ended);

  // Asks the reader to end; it learns of it when its wait ends (see Close).
  void Stop() { FStopping.store(true); }
  bool Stopping() const { return FStopping.load(); }

  // Starts a use of the descriptor: false once the socket is closed. Every true call needs one
  // Release().
  bool Acquire(int& fd);
  void Release();

  // A send that the display takes nothing of for this long fails with 10060, as the connect
  // gives up after as long: a display that stops reading holds no thread longer than this.
  static constexpr int kStallLimitMs = 2000;

  // Who writes: the window thread's message, or the reader's answer to an option request.
  enum class TWriter { Message, Answer };
  struct TSendResult {
    enum TKind {
      Sent,         // every byte was taken by the system
      NotOpen,      // the socket was already closed: nothing was sent
      ClosedUnder,  // the socket was closed by the other thread while sending
      Failed,       // the send failed with Code
    } Kind;
    int Code = 0;
  };
  // Sends all bytes as one write: no other write is mixed into them. Never raises SIGPIPE.
  // A write waits while another is under way; a waiting message goes before any answer that
  // has not begun, so it waits for one answer at most. Once under way, the write fails with
  // 10060 when kStallLimitMs pass in which the system takes none of its bytes; part of it may
  // have gone out then. Close() ends it at once (ClosedUnder).
  // A send that fails with 10053, 10054 or 10058 marks the connection ended and closes it;
  // with another code, 10060 included, the socket stays open.
  TSendResult Send(std::string_view bytes, TWriter writer);

 private:
  // With FMutex held.
  void CloseLocked();
  // With FMutex held: ends one use of the descriptor (see Acquire).
  void ReleaseLocked();
  // With FMutex held: gives the descriptor back to the system once the socket is closed and no
  // thread uses it any more.
  void DropIfUnusedLocked();
  // The way for one write (see Send): taken for its whole length.
  void TakeWay(TWriter writer);
  void GiveWay();

  mutable std::mutex FMutex;  // guards the fields below
  TFd FFd;
  bool FOpen = true;
  bool FEnded = false;
  int FUsers = 0;

  std::mutex FWayMutex;  // guards the two fields below
  std::condition_variable FWayFree;
  bool FWayTaken = false;
  bool FMessageWaiting = false;  // one thread writes messages, so one waits at most
  std::atomic<bool> FStopping{false};
};
