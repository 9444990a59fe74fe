#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/telnetclient.h"
#include "settings/persist.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/groupbox.h"
#include "ui/label.h"
#include "ui/listbox.h"
#include "ui/statusbar.h"
#include "ui/timer.h"

class TFormPersistHost;

// The main window: the clock, Start and Stop, the automatic-start choice, the
// display addresses with Add and Delete, and the status bar. It creates and
// owns every component below; none of the pointers changes until the window
// destroys its components at the orderly end. Window thread only.
//
// The settings are those of programPath (by default the running program):
// restored in the first turn of the message loop, saved at the orderly end.
//
// The schedule: Timer1 shows the clock every second and, once Start or the
// automatic start has armed it, counts down; the tick that reaches 0 sends
// the time to every listed display in turn (SendTime) with Timer1 off, and
// lets the window handle its messages meanwhile, so clicks, list changes and
// a close request take effect in the middle of a send cycle.
class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(std::optional<std::string> programPath = std::nullopt);
  ~TForm1() override;

  TGroupBox* GroupBox1 = nullptr;      // "Communication Setup:"
  TGroupBox* GroupBox2 = nullptr;      // "Control:"
  TButton* Button1 = nullptr;          // Start
  TButton* Button2 = nullptr;          // Stop
  TLabel* Label1 = nullptr;            // caption of the address field
  TButton* Button3 = nullptr;          // Add, the default button
  TListBox* ListBox1 = nullptr;        // display addresses
  TButton* Button4 = nullptr;          // Delete
  TLabel* Label2 = nullptr;            // clock
  std::unique_ptr<TPersist> Persist1;  // the settings component
  TEdit* Edit1 = nullptr;              // address field
  TTimer* Timer1 = nullptr;            // one-second tick
  std::unique_ptr<TTelnetClient> TEL;  // the display link: port 23, terminal "dumb"
  TStatusBar* StatusBar1 = nullptr;    // panel 0 state and progress, 1 the last failed address
  TCheckBox* CheckBox1 = nullptr;      // automatic start
  TTimer* Timer2 = nullptr;            // automatic start, 3000 ms after creation

  void Button3Click();  // Add
  void Button4Click();  // Delete
  void Button1Click();  // Start
  void Button2Click();  // Stop
  void Timer1Timer();
  void Timer2Timer();

  // Where the clock's time separator comes from: the short time format of
  // the system locale as Qt gives it, unless another source is set (tests).
  // Read at creation, on setting a source, and whenever the locale changes.
  void SetTimeFormatSource(std::function<QString()> source);
  // Told of every status text as it is set, on the window thread (tests and
  // measurements).
  std::function<void(int panel, const std::string& text)> OnStatusText;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void SendTime(std::string address);
  // Start enabled exactly when the schedule is not armed, Stop when it is.
  void UpdateButtons();
  void SetStatus(int panel, const std::string& text);
  void ReadTimeSeparator();

  bool FRunning = false;     // the schedule is armed
  int32_t FSecondsLeft = 0;  // until the next send cycle
  std::unique_ptr<TFormPersistHost> FPersistHost;
  std::function<QString()> FTimeFormatSource;
  std::string FTimeSeparator = ":";  // between hours and minutes on the clock
};
