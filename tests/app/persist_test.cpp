// The settings in the real window: restored in the first turn of the loop,
// before any tick and input, saved at the orderly end, with real files.
// Cases where file permissions must hold run this program again as a child
// ("--window-run <program path>"), as uid 65534 when the test runs as root.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/main.h"
#include "base/programpath.h"
#include "settings/settingsname.h"
#include "tests/app/childrun.h"
#include "tests/app/windowrun.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"
#include "ui/application.h"

namespace {

using TLines = std::vector<std::string>;
// A box the run must show: its text before the path, and whether the window
// was still on screen.
using TBoxes = std::vector<std::pair<std::string, bool>>;

const char kChildFlag[] = "--window-run";
const std::string kKey = "Form1\\Persist1";

std::string ListRecord(std::initializer_list<std::string> lines) {
  return BinaryRecord("ListBox1_Items", kKey,
                      lines.size() ? ShortLinesValue(lines) : EmptyListValue());
}
std::string CheckRecord(bool checked) {
  return TextRecord("CheckBox1_Checked", kKey, checked ? "True" : "False");
}

// Written by a first run that the operator ended at once.
const std::string kFirstRunFile = SettingsFile(ListRecord({}) + CheckRecord(false));
// "192.0.2.1" entered and the box checked.
const std::string kOneLineFile = SettingsFile(ListRecord({"192.0.2.1"}) + CheckRecord(true));

std::string Listing(const QString& dir) {
  return QDir(dir)
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
      .join(' ')
      .toStdString();
}

std::string Joined(const TLines& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : ",") + line;
  return out;
}

// What a run did, as one text: compared whole, and the child's way to say it.
std::string Report(unsigned uid, const TWindowRun& run) {
  std::string out = "uid " + std::to_string(uid) + "\n";
  out += "restored [" + Joined(run.restored) + "]" + (run.restoredChecked ? " checked\n" : "\n");
  for (const TShownBox& box : run.boxes) {
    out += std::string("box ") + (box.icon == TMessageBox::TIcon::Stop ? "stop " : "plain ") +
           (box.windowVisible ? "shown " : "hidden ") + box.caption + ": " + box.text + "\n";
  }
  return out + "code " + std::to_string(run.code) + "\n";
}

// The operator's one change in every run of a child: a new address.
void AddAddress(TForm1& form, const std::string& address) {
  form.Edit1->SetText(address);
  QTest::mouseClick(form.Button3, Qt::LeftButton);
}

int ChildRun(const char* programPath) {
  static char name[] = "app_persist_test";
  int argc = 1;
  char* argv[] = {name, nullptr};
  QApplication qtApplication(argc, argv);
  TWindowScript script;
  script.firstTurn = [](TForm1& form) { AddAddress(form, "127.0.0.9"); };
  const TWindowRun run = RunWindow(programPath, script);
  const std::string report = Report(::geteuid(), run);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return 0;
}

enum class TPlace { ReadOnlyFile, UnreadableFile, Directory };

}  // namespace

namespace QTest {
template <>
char* toString(const TLines& lines) {
  return qstrdup(("[" + Joined(lines) + "]").c_str());
}
}  // namespace QTest

Q_DECLARE_METATYPE(TLines)
Q_DECLARE_METATYPE(TBoxes)
Q_DECLARE_METATYPE(TPlace)

class PersistWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh directory for one case; the program file "lives" in it.
  std::unique_ptr<QTemporaryDir> FDir;
  std::string Dir() const { return FDir->path().toStdString(); }
  std::string Program() const { return Dir() + "/vellxnet"; }
  std::string Settings() const { return Dir() + "/vellxnet.settings"; }

  // For the children: a copy of this program where uid 65534 can run it,
  // and a home of that user's own.
  std::unique_ptr<QTemporaryDir> FShared;
  std::string FChildProgram;

 private slots:
  void initTestCase() {
    FShared = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/app_persist-XXXXXX");
    QVERIFY(FShared->isValid());
    const QString shared = FShared->path();
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther));
    FChildProgram = (shared + "/app_persist_test").toStdString();
    QVERIFY(QFile::copy(QString::fromStdString(ProgramFilePath()),
                        QString::fromStdString(FChildProgram)));
    QVERIFY(::chmod(FChildProgram.c_str(), 0755) == 0);
    for (const char* own : {"home", "runtime"}) {
      const std::string path = (shared + "/" + own).toStdString();
      QVERIFY(::mkdir(path.c_str(), 0700) == 0);
      GiveToUnprivileged(path);
    }
  }

  void init() {
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/app_persist-XXXXXX");
    QVERIFY(FDir->isValid());
  }
  void cleanup() { FDir.reset(); }

  // Without a file of its own name the window starts as its description
  // leaves it, shows nothing, and the orderly end writes the first file.
  void firstStart_data() {
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("settingsName");
    QTest::addColumn<QString>("listing");
    QTest::newRow("no file") << "vellxnet"
                             << "vellxnet.settings"
                             << "vellxnet.settings";
    QTest::newRow("only the file of another program name") << "other.exe"
                                                           << "other.settings"
                                                           << "other.settings vellxnet.settings";
  }
  void firstStart() {
    QFETCH(QString, programName);
    QFETCH(QString, settingsName);
    QFETCH(QString, listing);
    const std::string others = SettingsFile(ListRecord({"127.0.0.5"}) + CheckRecord(true));
    const bool withOthers = programName != "vellxnet";
    if (withOthers) WriteBytes(Settings(), others);

    const TWindowRun run = RunWindow(Dir() + "/" + programName.toStdString());

    QCOMPARE(QString::fromStdString(Report(::geteuid(), run)),
             QString::fromStdString(Report(::geteuid(), {{}, false, {}, 0})));
    QCOMPARE(kFirstRunFile.size(), size_t(274));
    QCOMPARE(ReadBytes(Dir() + "/" + settingsName.toStdString()), kFirstRunFile);
    if (withOthers) QCOMPARE(ReadBytes(Settings()), others);
    QCOMPARE(Listing(FDir->path()), listing.toStdString());
  }

  // The restore comes before the first tick of either timer and before the
  // first input, also when the start-up took so long that both timers are
  // overdue when the loop starts.
  void restoredBeforeFirstTickAndInput_data() {
    QTest::addColumn<int>("startupDelayMs");
    QTest::newRow("prompt start-up") << 0;
    QTest::newRow("both timers overdue") << 3300;
  }
  void restoredBeforeFirstTickAndInput() {
    QFETCH(int, startupDelayMs);
    WriteBytes(Settings(),
               SettingsFile(ListRecord({"127.0.0.5", "127.0.0.6"}) + CheckRecord(true)));
    struct TSeen {
      int ticks = 0;
      TLines lines;
      bool checked = false;
    } timer1, timer2;
    TWindowScript script;
    script.endAfterFirstTurn = false;
    script.beforeRun = [&](TForm1& form) {
      const auto watch = [&form](TTimer* timer, TSeen& seen, bool end) {
        const std::function<void()> original = timer->OnTimer();
        timer->SetOnTimer([&form, &seen, original, end] {
          if (seen.ticks++ == 0) {
            seen.lines = Lines(form.ListBox1->Items());
            seen.checked = form.CheckBox1->Checked();
          }
          if (original) original();
          if (end) Application->Terminate();
        });
      };
      watch(form.Timer1, timer1, false);
      watch(form.Timer2, timer2, true);
      // The operator's first input, queued before the loop runs: Add.
      form.Edit1->SetText("127.0.0.9");
      QCoreApplication::postEvent(
          form.Button3, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
      QCoreApplication::postEvent(
          form.Button3, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
      QThread::msleep(static_cast<unsigned long>(startupDelayMs));
    };

    const TWindowRun run = RunWindow(Program(), script);

    QCOMPARE(run.restored, (TLines{"127.0.0.5", "127.0.0.6"}));
    QVERIFY(run.restoredChecked);
    QVERIFY(timer1.ticks >= 1);
    QCOMPARE(timer2.ticks, 1);
    const TLines withInput{"127.0.0.5", "127.0.0.6", "127.0.0.9"};
    QCOMPARE(timer1.lines, withInput);
    QVERIFY(timer1.checked);
    QCOMPARE(timer2.lines, withInput);
    QVERIFY(timer2.checked);
    QCOMPARE(run.boxes.size(), size_t(0));
    QCOMPARE(run.code, 0);
  }

  // Records of other names and key paths stay, in their order; the
  // program's two records follow them after the save.
  void foreignFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TLines>("restored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("saved");
    const auto bytes = [](const std::string& s) {
      return QByteArray(s.data(), qsizetype(s.size()));
    };
    const std::string otherName = TextRecord("Edit1_Text", kKey, "127.0.0.7");
    const std::string otherWindow =
        BinaryRecord("ListBox1_Items", "Form2\\Persist1", ShortLinesValue({"127.0.0.8"}));
    const std::string otherComponent = TextRecord("CheckBox1_Checked", "Form1\\Persist2", "True");
    const std::string unknownType = Record("Blob", "Software\\Elsewhere", 7, "\x01\x02\x03");
    const std::string foreign = otherName + otherWindow + otherComponent + unknownType;
    QTest::newRow("only foreign records")
        << bytes(SettingsFile(foreign)) << TLines{} << false
        << bytes(SettingsFile(foreign + ListRecord({}) + CheckRecord(false)));
    QTest::newRow("own records among foreign ones")
        << bytes(SettingsFile(otherName + ListRecord({"127.0.0.5"}) + otherWindow +
                              TextRecord("CheckBox1_Checked", kKey, "true") + unknownType))
        << TLines{"127.0.0.5"} << true
        << bytes(SettingsFile(otherName + otherWindow + unknownType + ListRecord({"127.0.0.5"}) +
                              CheckRecord(true)));
    QTest::newRow("not a settings file") << QByteArray("[Form1]\nListBox1_Items=127.0.0.5\n")
                                         << TLines{} << false << bytes(kFirstRunFile);
  }
  void foreignFile() {
    QFETCH(QByteArray, file);
    QFETCH(TLines, restored);
    QFETCH(bool, checked);
    QFETCH(QByteArray, saved);
    WriteBytes(Settings(), file.toStdString());

    const TWindowRun run = RunWindow(Program());

    QCOMPARE(run.restored, restored);
    QCOMPARE(run.restoredChecked, checked);
    QCOMPARE(run.boxes.size(), size_t(0));
    QCOMPARE(run.code, 0);
    QCOMPARE(QByteArray::fromStdString(ReadBytes(Settings())), saved);
    QCOMPARE(Listing(FDir->path()), std::string("vellxnet.settings"));
  }

  // An address entered in the window and the checked box come back at the
  // next start, and a run that changes nothing writes the same file.
  void survivesRestart() {
    TWindowScript enter;
    enter.firstTurn = [](TForm1& form) {
      form.Edit1->clear();
      QTest::keyClicks(form.Edit1, "192.0.2.1");
      QTest::mouseClick(form.Button3, Qt::LeftButton);
      QTest::keyClick(form.CheckBox1, Qt::Key_Space);
    };
    const TWindowRun first = RunWindow(Program(), enter);
    QCOMPARE(first.code, 0);
    QCOMPARE(kOneLineFile.size(), size_t(321));
    QCOMPARE(ReadBytes(Settings()), kOneLineFile);

    const TWindowRun second = RunWindow(Program());
    QCOMPARE(second.restored, TLines{"192.0.2.1"});
    QVERIFY(second.restoredChecked);
    QCOMPARE(second.boxes.size(), size_t(0));
    QCOMPARE(ReadBytes(Settings()), kOneLineFile);
  }

  // Files this user may not read or write, and a directory in the file's
  // place, run as an unprivileged child. Each run adds "127.0.0.9", so a
  // save that got through would show in the file.
  void unprivileged_data() {
    QTest::addColumn<TPlace>("place");
    QTest::addColumn<TLines>("restored");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<TBoxes>("boxes");
    QTest::newRow("read-only file") << TPlace::ReadOnlyFile << TLines{"127.0.0.5"} << true
                                    << TBoxes{{"Cannot create file ", false}};
    QTest::newRow("file without read access")
        << TPlace::UnreadableFile << TLines{} << false
        << TBoxes{{"Cannot open file ", true}, {"Cannot open file ", false}};
    QTest::newRow("directory in the file's place")
        << TPlace::Directory << TLines{} << false << TBoxes{{"Cannot create file ", false}};
  }
  void unprivileged() {
    QFETCH(TPlace, place);
    QFETCH(TLines, restored);
    QFETCH(bool, checked);
    QFETCH(TBoxes, boxes);
    const std::string content = SettingsFile(ListRecord({"127.0.0.5"}) + CheckRecord(true));
    GiveToUnprivileged(Dir());
    if (place == TPlace::Directory) {
      QVERIFY(::mkdir(Settings().c_str(), 0755) == 0);
      WriteBytes(Settings() + "/inside", content);
    } else {
      WriteBytes(Settings(), content);
      GiveToUnprivileged(Settings());
      QVERIFY(::chmod(Settings().c_str(), place == TPlace::ReadOnlyFile ? 0444 : 0000) == 0);
    }
    const unsigned mode = ModeOf(Settings());
    const std::string before = Listing(FDir->path());
    const QString shared = FShared->path();

    const TChildOutcome child =
        RunUnprivilegedChild(FChildProgram, {kChildFlag, Program()},
                             {{"HOME", (shared + "/home").toStdString()},
                              {"XDG_RUNTIME_DIR", (shared + "/runtime").toStdString()}},
                             60);

    QVERIFY2(child.exited && child.code == 0, child.err.c_str());
    TWindowRun expected{restored, checked, {}, 0};
    const std::string caption =
        TApplication::TitleFromPath(QString::fromStdString(FChildProgram)).toStdString();
    for (const auto& [text, shown] : boxes)
      expected.boxes.push_back({text + Settings() + ".", caption, TMessageBox::TIcon::Stop, shown});
    QCOMPARE(QString::fromStdString(child.out),
             QString::fromStdString(Report(UnprivilegedUid(), expected)));
    // Nothing changed, nothing left behind.
    QCOMPARE(ModeOf(Settings()), mode);
    QCOMPARE(Listing(FDir->path()), before);
    if (place == TPlace::Directory) {
      QCOMPARE(Listing(FDir->path() + "/vellxnet.settings"), std::string("inside"));
      QCOMPARE(ReadBytes(Settings() + "/inside"), content);
    } else {
      QVERIFY(::chmod(Settings().c_str(), 0600) == 0);
      QCOMPARE(ReadBytes(Settings()), content);
    }
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return ChildRun(argv[2]);
  QApplication application(argc, argv);
  PersistWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "persist_test.moc"
