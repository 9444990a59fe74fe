// The README's run command (make run) with a scratch build folder and a
// scratch run folder: the program it starts keeps its settings file beside
// its installed copy, so that removing the build folder (what make clean
// does) and running again finds the list of the earlier run. Builds the
// program twice, about a minute; the checkout's own trees are never touched.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app/childrun.h"
#include "tests/app/readwatch.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

using namespace std::chrono_literals;

const std::string kKey = "Form1\\Persist1";
const char kSettingsName[] = "vellxnet.settings";

// The child of make that runs a program file named vellxnet, once make
// has started it; -1 when make ends first or the time runs out. path: its
// program file.
pid_t StartedProgram(TChild& make, std::chrono::seconds timeout, std::string& path) {
  const std::string task =
      "/proc/" + std::to_string(make.Pid()) + "/task/" + std::to_string(make.Pid()) + "/children";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && make.Running()) {
    std::ifstream children(task);
    pid_t child = 0;
    while (children >> child) {
      std::error_code ec;
      path = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec);
      if (std::filesystem::path(path).filename() == "vellxnet") return child;
    }
    std::this_thread::sleep_for(100ms);  // until the build is done and the program runs
  }
  return -1;
}

// Kills the program if the test leaves it running.
struct TProgramGuard {
  pid_t pid = -1;
  ~TProgramGuard() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

class MakeRunTest : public QObject {
  Q_OBJECT

 private:
  // One run command, up to the program's load of its settings; then the
  // orderly end by SIGTERM. "" or what went wrong.
  std::string RunOnce() {
    TReadWatch watch(Bin());
    TChild make(VX_MAKE,
                {"-C", VX_SOURCE_DIR, "run", "BUILD_DIR=" + Build(), "RUN_DIR=" + Run(), "JOBS=4"},
                // Not a sub-make of whatever runs the tests.
                {{"MAKEFLAGS", std::nullopt},
                 {"MFLAGS", std::nullopt},
                 {"MAKELEVEL", std::nullopt},
                 {"QT_QPA_PLATFORM", "offscreen"}},
                {});
    TProgramGuard program;
    std::string path;
    program.pid = StartedProgram(make, 400s, path);
    if (program.pid < 0) {
      const TChildOutcome outcome = make.Wait(10);
      return "make started no program:\n" + outcome.out + outcome.err;
    }
    if (path != Bin() + "/vellxnet") return "make started " + path + ", not the installed copy";
    if (!watch.WaitFor(IN_CLOSE_NOWRITE, kSettingsName, make.Pid(), 60s))
      return "the program did not load its settings";
    ::kill(program.pid, SIGTERM);
    const TChildOutcome outcome = make.Wait(60);
    program.pid = -1;
    if (!outcome.exited || outcome.code != 0)
      return "the run did not end in order:\n" + outcome.out + outcome.err;
    return "";
  }

  std::string Build() const { return FScratch.path().toStdString() + "/build"; }
  std::string Run() const { return FScratch.path().toStdString() + "/installed"; }
  std::string Bin() const { return Run() + "/bin"; }

  QTemporaryDir FScratch{QDir::tempPath() + "/app_makerun-XXXXXX"};

 private slots:
  void listOutlivesTheBuildFolder() {
    if (std::string(VX_MAKE).empty()) QSKIP("no make here to run the run command");
    QVERIFY(FScratch.isValid());
    const std::string settings = Bin() + "/" + kSettingsName;
    // Addresses on loopback and the box unchecked: nothing is ever sent.
    const std::string list =
        BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"127.0.0.5", "127.0.0.6"}));
    const std::string check = TextRecord("CheckBox1_Checked", kKey, "False");
    const std::string foreign = TextRecord("Edit1_Text", "Form2\\Persist1", "kept");
    std::filesystem::create_directories(Bin());
    WriteBytes(settings, SettingsFile(check + list + foreign));
    // What a run that restored the list and the box writes back.
    const std::string saved = SettingsFile(foreign + list + check);

    const std::string first = RunOnce();
    QVERIFY2(first.empty(), first.c_str());
    QCOMPARE(ReadBytes(settings), saved);
    struct stat installed {};
    QCOMPARE(::stat((Bin() + "/vellxnet").c_str(), &installed), 0);

    std::filesystem::remove_all(Build());
    QCOMPARE(ReadBytes(settings), saved);

    const std::string second = RunOnce();
    QVERIFY2(second.empty(), second.c_str());
    QCOMPARE(ReadBytes(settings), saved);
    struct stat refreshed {};
    QCOMPARE(::stat((Bin() + "/vellxnet").c_str(), &refreshed), 0);
    QVERIFY2(refreshed.st_mtim.tv_sec != installed.st_mtim.tv_sec ||
                 refreshed.st_mtim.tv_nsec != installed.st_mtim.tv_nsec,
             "the run command did not install the new build");
  }
};

}  // namespace

QTEST_GUILESS_MAIN(MakeRunTest)

#include "makerun_test.moc"
