#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

// Finds a lost X connection before Qt's xcb platform does: that one prints a
// warning and ends the process with exit(1), so the program would never get
// to save. The watch looks at the connection itself whenever its socket wakes
// the event loop (the end of the stream does, when the server has gone);
// Qt's own checks come later in the same pass of the loop, with either of
// its event dispatchers. The warning's text, where logging lets it through,
// is a second way in.
//
// onLost gets the reason in a few words, on the window thread, and is
// expected to end the process; if it returns, Qt's end follows. It may be
// called more than once for the same loss. Needs the QApplication, which
// must outlive the watch; where it has no X connection, only the warning is
// watched. One at a time per process: throws Exception for a second one.
class TDisplayWatch {
 public:
  explicit TDisplayWatch(std::function<void(const std::string& reason)> onLost);
  ~TDisplayWatch();
  TDisplayWatch(const TDisplayWatch&) = delete;
  TDisplayWatch& operator=(const TDisplayWatch&) = delete;

 private:
  static void MessageHandler(QtMsgType type, const QMessageLogContext& context,
                             const QString& text);
  void CheckConnection();

  std::function<void(const std::string&)> FOnLost;
  xcb_connection_t* FConnection = nullptr;  // Qt's
  std::unique_ptr<QSocketNotifier> FNotifier;
};
