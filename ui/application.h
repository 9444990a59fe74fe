#pragma once

#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QEventLoop;
class QObject;
class TCloseRequestFilter;
class TDisplayWatch;
class TForm;

// The application object: one per process, on the thread that made the
// QApplication, which must exist first and outlive it. Everything here runs
// on that thread.
//
// Every handler of the window (clicks, ticks, posted calls, OnDestroy hooks)
// runs through Invoke, the one place that catches what escapes a handler, so
// no exception ever crosses a Qt event loop. Run's message loop is a
// QEventLoop of its own: the quit request ends only that loop, and only once
// no handler is running, so a handler that lets messages be handled during a
// close request runs to its end, and modal boxes keep working.
class TApplication {
 public:
  // Throws Exception when there is no QApplication or another TApplication.
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The program file's name (as /proc/self/exe names it) cut before its
  // first ".", every character after the first in lower case.
  QString Title() const { return FTitle; }
  static QString TitleFromPath(const QString& programPath);

  // Set when the quit request is taken from the queue; never reset.
  bool Terminated() const { return FTerminated; }
  // Posts the quit request and does nothing else.
  void Terminate();
  // Handles every event waiting now, handlers included, and returns without
  // waiting. A quit request met on the way only sets the terminate flag.
  void ProcessMessages();

  // Queues a call for the message loop; it runs through Invoke in posting
  // order with the other posted requests. Posted before Run, it runs in the
  // first turn of the loop: after the window is shown, before the first
  // input and the first timer tick.
  void Post(std::function<void()> call);
  // Posts the restore of the main window's settings like Post. When it has
  // returned, in the same call and also when it failed, the window holds
  // what a save must keep (see DisplayLost). Without a restore that mark is
  // set in the loop's first turn.
  void PostRestore(std::function<void()> restore);

  // Shows mainForm by the show state (3 maximized, 7 minimized without
  // activation, anything else normal and centred), focus on its first
  // control, then runs the message loop until the terminate flag is set, then
  // the orderly end: the window is hidden, its OnDestroy hooks run, its
  // components are destroyed, last created first. Returns 0. An exception
  // before the loop starts (showing the window) passes to the caller, with no
  // OnDestroy run.
  int Run(TForm& mainForm, int showState = 10);
  // Run's first step alone: place, show and focus the window.
  void ShowMainForm(TForm& form, int showState);

  // Runs a handler; whatever escapes it goes to HandleException. When the
  // outermost handler returns with the terminate flag set, Run's loop ends,
  // and from then on until the orderly end no handler runs.
  void Invoke(const std::function<void()>& handler);
  // EAbort (and what derives from it) is dropped. Anything else is shown in a
  // modal box (BoxText of the message, Title as caption, the stop icon, OK)
  // once the failing handler has returned, so its timer keeps ticking while
  // the box is open. The program goes on.
  void HandleException(const std::exception& e);
  // The message with "." appended when it is not empty and its last
  // character sorts after ".".
  static std::string BoxText(const std::string& message);

  // The window system has gone away (Qt would end the process with code 1).
  // Once Run's loop is running: saves when a save is due, by the main
  // window's OnDestroy hooks (their boxes become stderr lines,
  // TMessageBox::SetUnattended), then writes one line to stderr that says
  // what became of the settings, and ends the process with code 0.
  // Otherwise returns false and leaves the end to Qt. Window thread only,
  // with no handler of its own on the way.
  bool DisplayLost(const std::string& reason);
  // DisplayLost short of the line and the end: the line it would write, or
  // nothing where it would return false. "<title>: the display is gone
  // (<reason>); " then "the settings are saved", "nothing to save yet"
  // (before the restore has returned) or "the settings are not saved: "
  // and the failure's text.
  std::optional<std::string> SaveForLostDisplay(const std::string& reason);

  // Handler nesting depth, for tests.
  int Depth() const { return FDepth; }

 private:
  class TReceiver;
  void QuitReceived();
  void ShowNextBox();
  void EndLoopIfDue();

  QString FTitle;
  bool FTerminated = false;
  int FDepth = 0;
  QEventLoop* FLoop = nullptr;
  bool FEnding = false;        // Run's loop is told to end
  TForm* FMainForm = nullptr;  // Run's window, until its components are gone
  // What a save at this moment would keep, and what became of the orderly
  // end's save.
  enum class TSaveState { BeforeRestore, Due, Saving, Saved, Failed };
  TSaveState FSaveState = TSaveState::BeforeRestore;
  std::string FSaveFailure;  // the box text of a failed save
  bool FRestorePosted = false;
  bool FDisplayLost = false;
  std::unique_ptr<TCloseRequestFilter> FCloseFilter;
  std::unique_ptr<TDisplayWatch> FDisplayWatch;

  std::deque<std::string> FPendingBoxes;
  std::unique_ptr<TReceiver> FReceiver;
};

// The one application object, or null when there is none.
extern TApplication* Application;
