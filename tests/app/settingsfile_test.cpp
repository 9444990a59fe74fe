// The settings file under real faults. The real program runs from a copy
// in a directory of its own, beside its settings file: its program file is
// replaced or removed while it runs, and it is killed in the middle of its
// save again and again. In-process windows meet a FIFO or a link to
// /dev/null at the file's path.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/programpath.h"
#include "tests/app/childrun.h"
#include "tests/app/readwatch.h"
#include "tests/app/windowrun.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"
#include "ui/application.h"

namespace {

using namespace std::chrono_literals;
using TLines = std::vector<std::string>;
using TSteady = std::chrono::steady_clock;

const std::string kKey = "Form1\\Persist1";
const char kSettingsName[] = "vellxnet.settings";
// Records of another window, which every save must keep.
const std::string kForeign = TextRecord("Edit1_Text", "Form2\\Persist1", "127.0.0.8");

std::string ListRecord(const TLines& lines) {
  return BinaryRecord("ListBox1_Items", kKey, ShortLinesValue(lines));
}
std::string CheckRecord(bool checked) {
  return TextRecord("CheckBox1_Checked", kKey, checked ? "True" : "False");
}

std::string Listing(const std::string& dir) {
  return QDir(QString::fromStdString(dir))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
      .join(' ')
      .toStdString();
}

// Addresses on loopback, never sent to: the program is ended long before
// its first send cycle.
TLines ManyLines(int count, int first) {
  TLines lines;
  for (int i = 0; i < count; ++i)
    lines.push_back(std::to_string(first) + "." + std::to_string(i / 65536 % 256) + "." +
                    std::to_string(i / 256 % 256) + "." + std::to_string(i % 256));
  return lines;
}

// The real program started from program; its exit code once it has ended,
// -1 after a signal or when it still ran after seconds (it is then killed).
int ExitCode(TChild& run, int seconds) {
  const TChildOutcome outcome = run.Wait(seconds);
  return outcome.exited ? outcome.code : -1;
}

// A copy of the real program in a directory of its own.
class TInstalled {
 public:
  TInstalled() : FDir(QDir::tempPath() + "/app_settingsfile-XXXXXX") {
    if (!FDir.isValid()) throw std::runtime_error("no temporary directory");
    if (!QFile::copy(VELLXNET_PATH, QString::fromStdString(Program())) ||
        ::chmod(Program().c_str(), 0755) != 0)
      throw std::runtime_error("cannot copy the program");
  }
  std::string Dir() const { return FDir.path().toStdString(); }
  std::string Program() const { return Dir() + "/vellxnet"; }
  std::string Settings() const { return Dir() + "/" + kSettingsName; }

 private:
  QTemporaryDir FDir;
};

// Puts bytes in place of the settings file at once, as a rename does, so
// that the running program never sees a part of them.
void PutInPlace(const std::string& path, const std::string& bytes) {
  const std::string staged = path + ".staged";
  WriteBytes(staged, bytes);
  if (::rename(staged.c_str(), path.c_str()) != 0) throw std::runtime_error("rename failed");
}

// The leftovers of saves ("." + settings name + "." + 16 hex digits).
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> found;
  const std::string prefix = std::string(".") + kSettingsName + ".";
  for (const QString& entry :
       QDir(QString::fromStdString(dir)).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const std::string name = entry.toStdString();
    if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 16) found.push_back(name);
  }
  return found;
}

time_t Age(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? ::time(nullptr) - st.st_mtime : -1;
}

enum class TProgramChange { ReplacedByRename, Removed };
enum class TOddFile { Fifo, LinkToDevNull };

}  // namespace

Q_DECLARE_METATYPE(TProgramChange)
Q_DECLARE_METATYPE(TOddFile)

class SettingsFileTest : public QObject {
  Q_OBJECT

 private slots:
  // An upgrade puts a new program file in place (or removes it) while the
  // program runs; the save at the end still goes to the settings file the
  // program started with, and makes no other.
  void programFileChangedWhileRunning_data() {
    QTest::addColumn<TProgramChange>("change");
    QTest::addColumn<QString>("listing");
    QTest::newRow("replaced by rename")
        << TProgramChange::ReplacedByRename << "vellxnet vellxnet.settings";
    QTest::newRow("removed") << TProgramChange::Removed << "vellxnet.settings";
  }
  void programFileChangedWhileRunning() {
    QFETCH(TProgramChange, change);
    QFETCH(QString, listing);
    TInstalled installed;
    const TLines restored{"127.0.0.5", "127.0.0.6"};
    WriteBytes(installed.Settings(), SettingsFile(ListRecord(restored) + CheckRecord(true)));

    TReadWatch watch(installed.Dir());
    TChild run(installed.Program(), {}, {}, {});
    QVERIFY2(watch.WaitFor(IN_CLOSE_NOWRITE, kSettingsName, run.Pid(), 30s),
             "the program did not load");
    if (change == TProgramChange::ReplacedByRename) {
      const std::string upgrade = installed.Program() + ".new";
      QVERIFY(QFile::copy(QString::fromStdString(installed.Program()),
                          QString::fromStdString(upgrade)));
      QCOMPARE(::rename(upgrade.c_str(), installed.Program().c_str()), 0);
    } else {
      QCOMPARE(::unlink(installed.Program().c_str()), 0);
    }
    QVERIFY(std::filesystem::read_symlink("/proc/" + std::to_string(run.Pid()) + "/exe")
                .string()
                .ends_with(" (deleted)"));
    // The file now differs from the window: the save must read and write it.
    PutInPlace(installed.Settings(),
               SettingsFile(kForeign + ListRecord({"127.0.0.7"}) + CheckRecord(false)));
    run.Signal(SIGTERM);

    QCOMPARE(ExitCode(run, 30), 0);
    QCOMPARE(ReadBytes(installed.Settings()),
             SettingsFile(kForeign + ListRecord(restored) + CheckRecord(true)));
    QCOMPARE(Listing(installed.Dir()), listing.toStdString());
  }

  // Something that is no regular file at the path: the restore says it
  // cannot open it, the save that it cannot create it, and nothing blocks.
  void oddFileAtStart_data() {
    QTest::addColumn<TOddFile>("kind");
    QTest::newRow("FIFO") << TOddFile::Fifo;
    QTest::newRow("link to /dev/null") << TOddFile::LinkToDevNull;
  }
  void oddFileAtStart() {
    QFETCH(TOddFile, kind);
    QTemporaryDir dir(QDir::tempPath() + "/app_settingsfile-XXXXXX");
    QVERIFY(dir.isValid());
    const std::string settings = dir.path().toStdString() + "/" + kSettingsName;
    if (kind == TOddFile::Fifo) {
      QCOMPARE(::mkfifo(settings.c_str(), 0600), 0);
    } else {
      QCOMPARE(::symlink("/dev/null", settings.c_str()), 0);
    }

    const TWindowRun run = RunWindow(dir.path().toStdString() + "/vellxnet");

    QCOMPARE(run.restored, TLines{});
    QVERIFY(!run.restoredChecked);
    QCOMPARE(run.code, 0);
    const std::string caption =
        TApplication::TitleFromPath(QString::fromStdString(ProgramFilePath())).toStdString();
    QCOMPARE(run.boxes.size(), size_t(2));
    const std::pair<std::string, bool> expected[] = {
        {"Cannot open file " + settings + ".", true},
        {"Cannot create file " + settings + ".", false}};
    for (size_t i = 0; i < 2; ++i) {
      QCOMPARE(run.boxes[i].text, expected[i].first);
      QCOMPARE(run.boxes[i].windowVisible, expected[i].second);
      QCOMPARE(run.boxes[i].caption, caption);
      QVERIFY(run.boxes[i].icon == TMessageBox::TIcon::Stop);
    }
    struct stat st {};
    QCOMPARE(::lstat(settings.c_str(), &st), 0);
    QVERIFY(kind == TOddFile::Fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    QCOMPARE(Listing(dir.path().toStdString()), std::string(kSettingsName));
  }

  // SIGKILL at delays spread over the save of a large list: the file is
  // always the old or the new one, whole. The next orderly run leaves no
  // leftover of those saves that is older than a minute.
  void killedDuringTheSave() {
    TInstalled installed;
    const TLines lines = ManyLines(200000, 10);
    const std::string atStart = SettingsFile(ListRecord(lines) + CheckRecord(true));
    // What the file holds when the save starts, and what the save makes of it.
    const std::string before =
        SettingsFile(kForeign + ListRecord(ManyLines(200000, 172)) + CheckRecord(false));
    const std::string after = SettingsFile(kForeign + ListRecord(lines) + CheckRecord(true));

    // One run up to the point where the save has read the file, which it
    // then replaces.
    const auto runToTheSave = [&](TChild& run, TReadWatch& watch) {
      if (!watch.WaitFor(IN_CLOSE_NOWRITE, kSettingsName, run.Pid(), 60s)) return false;
      PutInPlace(installed.Settings(), before);
      run.Signal(SIGTERM);
      return watch.WaitFor(IN_CLOSE_NOWRITE, kSettingsName, run.Pid(), 60s);
    };

    // An orderly run first, for how long the save takes up to its rename.
    PutInPlace(installed.Settings(), atStart);
    std::chrono::microseconds saveTime{};
    {
      TReadWatch watch(installed.Dir());
      TChild run(installed.Program(), {}, {}, {});
      QVERIFY2(runToTheSave(run, watch), "the program did not load and save");
      const auto saveStart = TSteady::now();
      QVERIFY2(watch.WaitFor(IN_MOVED_TO, kSettingsName, run.Pid(), 60s), "no rename");
      saveTime = std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now() - saveStart);
      QCOMPARE(ExitCode(run, 60), 0);
      QVERIFY(ReadBytes(installed.Settings()) == after);
    }
    qInfo("a save of %zu bytes takes %lld us", after.size(),
          static_cast<long long>(saveTime.count()));

    // Delays from 0 to a little past the rename; a kill that comes after
    // the end finds the program gone.
    constexpr int kKills = 40;
    int old = 0, fresh = 0, killed = 0;
    for (int i = 0; i < kKills; ++i) {
      PutInPlace(installed.Settings(), atStart);
      TReadWatch watch(installed.Dir());
      TChild run(installed.Program(), {}, {}, {});
      QVERIFY2(runToTheSave(run, watch), "the program did not load and save");
      std::this_thread::sleep_for(saveTime * 5 * i / (4 * kKills));
      run.Signal(SIGKILL);
      const int ended = ExitCode(run, 30);
      QVERIFY2(ended == -1 || ended == 0, "the program neither died nor ended in order");
      killed += ended == -1;
      const std::string now = ReadBytes(installed.Settings());
      QVERIFY2(now == before || now == after,
               qPrintable(QString("kill %1: the file is neither the old nor the new one (%2 bytes)")
                              .arg(i)
                              .arg(now.size())));
      ++(now == before ? old : fresh);
    }
    qInfo("%d of %d kills during the save: %d times the old file, %d times the new one", killed,
          kKills, old, fresh);

    // What the kills left, made to look old, and one planted leftover, so
    // that there is something to remove.
    std::vector<std::string> stale = Leftovers(installed.Dir());
    qInfo("%zu leftovers after the kills", stale.size());
    stale.push_back(std::string(".") + kSettingsName + ".00000000deadbeef");
    WriteBytes(installed.Dir() + "/" + stale.back(), "left over");
    for (const std::string& name : stale) SetAge(installed.Dir() + "/" + name, 120);
    PutInPlace(installed.Settings(), atStart);
    {
      TReadWatch watch(installed.Dir());
      TChild run(installed.Program(), {}, {}, {});
      QVERIFY2(runToTheSave(run, watch), "the program did not load and save");
      QCOMPARE(ExitCode(run, 60), 0);
    }
    for (const std::string& name : Leftovers(installed.Dir())) {
      const time_t age = Age(installed.Dir() + "/" + name);
      QVERIFY2(age >= 0 && age <= 60, qPrintable(QString::fromStdString(name + " remains")));
    }
    QCOMPARE(ReadBytes(installed.Settings()), after);
  }
};

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // also for the real program's runs
  QApplication application(argc, argv);
  SettingsFileTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settingsfile_test.moc"
