/*
 * Runs one Form1 under a fresh application object and gathers the list contents at the first turn,
 * the boxes shown and the return code in one result.
 */
#include "tests/app/windowrun.h"

#include "app/main.h"
#include "ui/application.h"

std::vector<std::string> Lines(const TListBoxStrings& items) {
  std::vector<std::string> lines;
  for (int i = 0; i < items.Count(); ++i) lines.push_back(items.Line(i));
  return lines;
}

TWindowRun RunWindow(const std::string& programPath, const TWindowScript& script) {
  TWindowRun run;
  TApplication application;
  TForm1* shown = nullptr;
  TMessageBox::SetHook(
      [&](const std::string& text, const std::string& caption, TMessageBox::TIcon icon) {
        run.boxes.push_back({text, caption, icon, shown && shown->isVisible()});
      });
  {
    TForm1 form(programPath);
    // Until here the hook finds null, so a box opened during construction is recorded with the
    // window not visible.
    shown = &form;
    // Queued behind the restore, ahead of whatever beforeRun queues.
    Application->Post([&] {
      run.restored = Lines(form.ListBox1->Items());
      run.restoredChecked = form.CheckBox1->Checked();
      if (script.firstTurn) script.firstTurn(form);
      if (script.endAfterFirstTurn) Application->Terminate();
    });
    if (script.beforeRun) script.beforeRun(form);
    run.code = application.Run(form);
    shown = nullptr;
  }
  // The hook refers to locals of this call and must not outlive them.
  TMessageBox::SetHook({});
  return run;
}
