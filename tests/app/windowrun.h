#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/messagebox.h"

class TForm1;
class TListBoxStrings;

// One run of the main window as the program runs it: the application
// object, Form1 on the settings of a given program file, the message loop
// and the orderly end. Needs a QApplication and no other application object.

struct TShownBox {
  std::string text, caption;
  TMessageBox::TIcon icon = TMessageBox::TIcon::None;
  bool windowVisible = false;  // Form1 was on screen when the box opened
};

struct TWindowScript {
  // After Form1 has been made, before the loop runs; what it queues comes
  // after the first turn's steps.
  std::function<void(TForm1&)> beforeRun;
  // In the first turn of the loop, right after what Form1 queued when it
  // was made (the restore): the operator's first steps.
  std::function<void(TForm1&)> firstTurn;
  // Ask to terminate right after firstTurn; otherwise the script must.
  bool endAfterFirstTurn = true;
};

struct TWindowRun {
  std::vector<std::string> restored;  // ListBox1's lines when the first turn began
  bool restoredChecked = false;       // CheckBox1 then
  std::vector<TShownBox> boxes;       // every message box, in order
  int code = -1;                      // what the run returned
};

TWindowRun RunWindow(const std::string& programPath, const TWindowScript& script = {});

std::vector<std::string> Lines(const TListBoxStrings& items);
