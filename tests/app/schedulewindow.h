#pragma once

#include <QTemporaryDir>

#include "app/main.h"
#include "statuslog.h"
#include "ui/application.h"

// A main window of its own for one test: its settings in a fresh temporary
// directory, every status text it sets logged. Needs the QApplication; goes
// in the reverse order of its making.
struct TScheduleWindow {
  TScheduleWindow() : Form((Dir.path() + "/vellxnet").toStdString()), Log(Form) {}

  QTemporaryDir Dir;
  TApplication Application;
  TForm1 Form;
  TStatusLog Log;
};
