// The settings component's save and load through the real window (the list
// widget of ListBox1 and the check box) beside the same through an
// in-memory list, for 1,000, 10,000 and 100,000 lines, so that the cost of
// the widget shows. Both write a real file and flush it. Runs on Qt's
// offscreen platform unless another is set.
//
// Run: make bench && ./build/bench/settings/bench_settings_window
#include <stdlib.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main.h"
#include "bench/settings/settingsbench.h"
#include "settings/persist.h"
#include "tests/settings/fakes.h"

namespace {

struct TResult {
  int lines;
  double memorySave, memoryLoad, windowSave, windowLoad;
};

std::vector<std::string> WindowLines(TForm1& form) {
  std::vector<std::string> lines;
  for (int i = 0; i < form.ListBox1->Items().Count(); ++i)
    lines.push_back(form.ListBox1->Items().Line(i));
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const std::string dir = BenchDirectory();
  if (dir.empty()) return 1;
  const std::string program = dir + "/vellxnet";

  std::vector<TResult> results;
  for (int count : {1000, 10000, 100000}) {
    const int repeats = count >= 100000 ? 3 : 10;
    const std::vector<std::string> lines = Lines(count);
    TResult r{count, 0, 0, 0, 0};

    TFakeHost source;
    source.items.lines = lines;
    source.checked.value = true;
    TPersist saver(source, program);
    TFakeHost target;
    TPersist loader(target, program);
    r.memorySave = BestMs(repeats, [&] { saver.Save(); });
    r.memoryLoad = BestMs(repeats, [&] {
      target.items.lines.clear();
      loader.Load();
    });

    // No application object: the windows post no restore of their own.
    TForm1 shown(program);
    shown.ListBox1->Items().BeginUpdate();
    for (const std::string& line : lines) shown.ListBox1->Items().Append(line);
    shown.ListBox1->Items().EndUpdate();
    shown.CheckBox1->SetChecked(true);
    r.windowSave = BestMs(repeats, [&] { shown.Persist1->Save(); });
    TForm1 restored(program);
    r.windowLoad = BestMs(repeats, [&] {
      restored.ListBox1->Items().Clear();
      restored.Persist1->Load();
    });
    if (target.items.lines != lines || WindowLines(restored) != lines ||
        !restored.CheckBox1->Checked()) {
      std::fprintf(stderr, "round trip of %d lines changed the lines\n", count);
      return 1;
    }
    results.push_back(r);
  }
  std::filesystem::remove_all(dir);

  std::printf("%8s %14s %14s %14s %14s %8s %8s\n", "lines", "memory save ms", "window save ms",
              "memory load ms", "window load ms", "save x", "load x");
  for (const TResult& r : results) {
    std::printf("%8d %14.3f %14.3f %14.3f %14.3f %8.1f %8.1f\n", r.lines, r.memorySave,
                r.windowSave, r.memoryLoad, r.windowLoad, r.windowSave / r.memorySave,
                r.windowLoad / r.memoryLoad);
  }
  std::printf("(x: the window's time over the in-memory list's)\n");
  return 0;
}
