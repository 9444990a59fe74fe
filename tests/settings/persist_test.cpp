/*
 * Runs the saving and loading of a window's list and check box against real files in a temporary
 * directory, with a fake window in place of the components. Expected files are built record by
 * record and compared as whole byte strings, so order and foreign records count too. Loads meet
 * damaged, foreign and odd files, and the tests tell apart three results: nothing applied in
 * silence, a message shown in the window, and an exception to the caller. Cases about permissions
 * or possible blocking run through helpers that return what happened as a string.
 */
#include "settings/persist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/streamerror.h"
#include "tests/settings/fakes.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

using TLines = std::vector<std::string>;

// The window's name, which TFakeHost gives as Form1, and the name of the persist object. A record
// belongs to this object only under this key path.
const std::string kKey = "Form1\\Persist1";

// The file of a first run: empty list, box unchecked.
const std::string kFirstRunFile =
    SettingsFile(BinaryRecord("ListBox1_Items", kKey, EmptyListValue()) +
                 TextRecord("CheckBox1_Checked", kKey, "False"));
// One address, box checked.
const std::string kOneLineFile =
    SettingsFile(BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"192.0.2.1"})) +
                 TextRecord("CheckBox1_Checked", kKey, "True"));

// GoogleTest builds a new fixture for each test, so a test starts with an empty directory, an
// empty list and an unchecked box.
class PersistTest : public testing::Test {
 protected:
  std::string SettingsPath() const { return dir.File("vellxnet.settings"); }
  // The path goes in without its extension; TPersist adds ".settings". The host is used by later
  // loads and saves, so it must outlive the returned object.
  TPersist Make(TFakeHost& on) const { return TPersist(on, dir.File("vellxnet")); }

  // A save from a window showing these values, in the unprivileged context
  // of RunUnprivileged; returns "saved" or the exception's message.
  std::string SaveFrom(const TLines& lines, bool checked) const {
    TFakeHost window;
    window.items.lines = lines;
    window.checked.value = checked;
    TPersist persist = Make(window);
    persist.Save();
    return "saved";
  }

  TTempDir dir;
  TFakeHost host;
};

TEST_F(PersistTest, FileAndKeyPath) {
  TPersist persist = Make(host);
  EXPECT_EQ(persist.FileName(), SettingsPath());
  EXPECT_EQ(persist.KeyPath(), kKey);
}

TEST_F(PersistTest, FirstStartLoadsNothingAndSavesThe274ByteFile) {
  TPersist persist = Make(host);
  persist.Load();
  EXPECT_TRUE(host.items.lines.empty());
  EXPECT_FALSE(host.checked.value);
  EXPECT_TRUE(host.messages.empty());
  // Has to be checked before the save, which creates the file.
  EXPECT_EQ(dir.Listing(), "") << "a load wrote something";
  persist.Save();
  ASSERT_EQ(kFirstRunFile.size(), 274u);
  EXPECT_EQ(ReadBytes(SettingsPath()), kFirstRunFile);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(PersistTest, OneLineAndCheckedSavesThe321ByteFile) {
  host.items.lines = {"192.0.2.1"};
  host.checked.value = true;
  Make(host).Save();
  // 47 bytes more than the first-run file: the list value grows from 34 to 82 bytes, and "True" is
  // one byte shorter than "False".
  ASSERT_EQ(kOneLineFile.size(), 321u);
  EXPECT_EQ(ReadBytes(SettingsPath()), kOneLineFile);
}

TEST_F(PersistTest, LoadRestoresTheSavedValues) {
  WriteBytes(SettingsPath(), kOneLineFile);
  Make(host).Load();
  EXPECT_EQ(host.items.lines, TLines{"192.0.2.1"});
  EXPECT_TRUE(host.checked.value);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.items.depth, 0);
}

TEST_F(PersistTest, EveryLineWrittenReadsBackUnchanged) {
  // Covers an empty line, outer blanks, a duplicate and the three entry forms that are written:
  // short, long ASCII (300 bytes) and UTF-8.
  const TLines lines = {"127.0.0.2",
                        "",
                        " padded ",
                        "Z\xC3\xBCrich",
                        std::string(300, '1'),
                        "\xE2\x82\xAC" + std::string(400, 'x'),
                        "127.0.0.2"};
  host.items.lines = lines;
  Make(host).Save();
  // A second window, so that the lines can have come from nowhere but the file.
  TFakeHost next;
  Make(next).Load();
  EXPECT_EQ(next.items.lines, lines);
}

TEST_F(PersistTest, ForeignRecordsSurviveInOrderAndOursFollow) {
  // Each of these differs from our records in one respect: the first has our name under another
  // key path, the others have our key path but other names. The unknown type 9 must be carried
  // through as well.
  const std::string foreign = TextRecord("ListBox1_Items", "Form2\\Persist1", "another window") +
                              Record("Odd", kKey, 9, "typed") +
                              TextRecord("Other_Value", kKey, "kept");
  WriteBytes(SettingsPath(), SettingsFile(TextRecord("CheckBox1_Checked", kKey, "True") + foreign +
                                          BinaryRecord("ListBox1_Items", kKey, EmptyListValue())));
  TPersist persist = Make(host);
  persist.Load();
  EXPECT_TRUE(host.checked.value);
  host.items.lines = {"192.0.2.1"};
  persist.Save();
  // Our two records stood at either end of the file. The save takes them out and appends them in
  // item order, list before check box, while the foreign ones keep their order.
  EXPECT_EQ(
      ReadBytes(SettingsPath()),
      SettingsFile(foreign + BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"192.0.2.1"})) +
                   TextRecord("CheckBox1_Checked", kKey, "True")));
}

struct TFileCase {
  const char* label;
  std::string file;
  friend void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.label; }
};

// PersistTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PersistQuietFiles : public PersistTest, public testing::WithParamInterface<TFileCase> {};

TEST_P(PersistQuietFiles, ApplyNothingAndShowNothing) {
  WriteBytes(SettingsPath(), GetParam().file);
  // The line shows whether the list was cleared.
  host.items.lines = {"kept"};
  Make(host).Load();
  EXPECT_EQ(host.items.lines, TLines{"kept"});
  EXPECT_FALSE(host.checked.value);
  // The box starts unchecked, so its value alone would not reveal a Set(false); the count does.
  EXPECT_EQ(host.checked.sets, 0);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.items.depth, 0);
}

// The faults lie at different depths: the file as a whole, a record's key path or kind, and the
// list value inside a sound record. In the value, offset 32 is the tag "03" and offset 34 the
// signature "TPF0". A record of the wrong kind, such as a list stored as text, is passed over even
// though its name and key path match.
INSTANTIATE_TEST_SUITE_P(
    Table, PersistQuietFiles,
    testing::Values(
        TFileCase{"NotASettingsFile", "hello, this is text"}, TFileCase{"ShortFile", "03"},
        TFileCase{"EmptyStore", SettingsFile("")},
        TFileCase{
            "OtherKeyPath",
            SettingsFile(BinaryRecord("ListBox1_Items", "Form1\\Persist2", ShortLinesValue({"x"})) +
                         TextRecord("CheckBox1_Checked", "Form2\\Persist1", "True"))},
        TFileCase{"ListAsText", SettingsFile(TextRecord("ListBox1_Items", kKey, "192.0.2.1"))},
        TFileCase{"ListOfOtherClass", SettingsFile(BinaryRecord("ListBox1_Items", kKey,
                                                                "TStringList" + Zeros(21) + "03"))},
        TFileCase{"ListTag04",
                  SettingsFile(BinaryRecord("ListBox1_Items", kKey,
                                            ShortLinesValue({"x"}).replace(32, 2, "04")))},
        TFileCase{"ListSignatureDamaged",
                  SettingsFile(BinaryRecord("ListBox1_Items", kKey,
                                            ShortLinesValue({"x"}).replace(34, 4, "TPFX")))},
        TFileCase{"CheckBoxAsBinary",
                  SettingsFile(BinaryRecord("CheckBox1_Checked", kKey, "True"))},
        TFileCase{"DamagedRecord",
                  SettingsFile(BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"x"}))
                                   .replace(0, 1, "X"))}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PersistTest, StreamCutInsideTheSecondLineKeepsTheFirst) {
  const std::string value = ShortLinesValue({"192.0.2.1", "192.0.2.2"});
  // The record is whole but its value is short: 68 bytes of head, 11 for the first entry (2 + 9),
  // then type, length and three characters of the second. The incomplete line is dropped.
  WriteBytes(SettingsPath(),
             SettingsFile(BinaryRecord("ListBox1_Items", kKey, value.substr(0, 68 + 11 + 5))));
  Make(host).Load();
  EXPECT_EQ(host.items.lines, TLines{"192.0.2.1"});
  EXPECT_EQ(host.items.depth, 0);
  EXPECT_TRUE(host.messages.empty());
}

struct TCheckCase {
  const char* label;
  std::string text;
  bool before;
  bool after;
  friend void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.label; }
};

class PersistCheckBoxText : public PersistTest, public testing::WithParamInterface<TCheckCase> {};

TEST_P(PersistCheckBoxText, OnlyTrueOrFalseInAnyCaseApply) {
  WriteBytes(SettingsPath(), SettingsFile(TextRecord("CheckBox1_Checked", kKey, GetParam().text)));
  host.checked.value = GetParam().before;
  Make(host).Load();
  EXPECT_EQ(host.checked.value, GetParam().after);
  EXPECT_TRUE(host.messages.empty());
}

// The box starts in the state that a wrong reading would change. With " True" it is unchecked, so
// trimming the blank would check it; with an empty text or "Yes" it is checked, so taking unknown
// text for False would uncheck it.
INSTANTIATE_TEST_SUITE_P(
    Table, PersistCheckBoxText,
    testing::Values(
        TCheckCase{.label = "True", .text = "True", .before = false, .after = true},
        TCheckCase{.label = "Capitals", .text = "TRUE", .before = false, .after = true},
        TCheckCase{.label = "Small", .text = "true", .before = false, .after = true},
        TCheckCase{.label = "False", .text = "False", .before = true, .after = false},
        TCheckCase{.label = "MixedFalse", .text = "fAlSe", .before = true, .after = false},
        TCheckCase{.label = "LeadingBlank", .text = " True", .before = false, .after = false},
        TCheckCase{.label = "TrailingBlank", .text = "True ", .before = false, .after = false},
        TCheckCase{.label = "One", .text = "1", .before = false, .after = false},
        TCheckCase{.label = "Empty", .text = "", .before = true, .after = true},
        TCheckCase{.label = "Part", .text = "Tru", .before = false, .after = false},
        TCheckCase{.label = "Yes", .text = "Yes", .before = true, .after = true}),
    [](const auto& info) { return std::string(info.param.label); });

// A check box whose setting fails as a lack of memory would.
class TFailingBool : public TFakeBool {
 public:
  void Set(bool) override { throw std::bad_alloc(); }
};

class TFailingHost : public TFakeHost {
 public:
  // Replaces the check box alone; the list still comes from TFakeHost.
  TBoolProperty* FindBool(const std::string& component, const std::string& property) override {
    return component == "CheckBox1" && property == "Checked" ? &failing : nullptr;
  }
  TFailingBool failing;
};

TEST_F(PersistTest, AnItemThatFailsShowsExceptAndTheNextGoesOn) {
  TFailingHost window;
  TPersist persist(window, dir.File("vellxnet"));
  // The failing item is put first, the reverse of the default order, so that the list is restored
  // only if the load goes on after the failure.
  persist.SetItems({"CheckBox1;Checked;3;CheckBox1_Checked;;1;0;0;;",
                    "ListBox1;Items;101;ListBox1_Items;;1;0;0;;"});
  WriteBytes(SettingsPath(), kOneLineFile);
  persist.Load();
  // Even std::bad_alloc ends at the item: it becomes one message in the window and does not reach
  // the caller of Load.
  EXPECT_EQ(window.messages, TLines{"except"});
  EXPECT_EQ(window.items.lines, TLines{"192.0.2.1"});
}

TEST_F(PersistTest, ItemLinesDecideWhatIsLoadedAndSaved) {
  TPersist persist = Make(host);
  // Blanks around fields are trimmed; a blank item and a load-only item
  // are never saved.
  persist.SetItems({" ListBox1 ; Items ;101; ListBox1_Items ;;1;0;0;;", " ; ;x; ;;", "",
                    "CheckBox1;Checked;3;CheckBox1_Checked;;1;1;0;;"});
  WriteBytes(SettingsPath(), kOneLineFile);
  persist.Load();
  EXPECT_EQ(host.items.lines, TLines{"192.0.2.1"});
  EXPECT_TRUE(host.checked.value);
  host.items.lines = {"a", "b"};
  // Changed after the load, so that a save of the load-only item would write "False" and show in
  // the file.
  host.checked.value = false;
  persist.Save();
  // The check box record is not replaced, so it is kept like a foreign one and stays ahead of the
  // list record, which is taken out and appended.
  EXPECT_EQ(ReadBytes(SettingsPath()),
            SettingsFile(TextRecord("CheckBox1_Checked", kKey, "True") +
                         BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"a", "b"}))));
}

TEST_F(PersistTest, DisabledSavesNothing) {
  TPersist persist = Make(host);
  persist.SetEnabled(false);
  persist.Save();
  EXPECT_EQ(dir.Listing(), "");
}

TEST_F(PersistTest, DirectoryInTheFilesPlace) {
  ASSERT_EQ(::mkdir(SettingsPath().c_str(), 0755), 0);
  TPersist persist = Make(host);
  // A directory at the path counts as nothing to load: no message, no exception, no change. The
  // save cannot pass over it and raises EFCreateError.
  persist.Load();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.items.lines.empty());
  try {
    persist.Save();
    // Recorded as a failure without leaving the test, so the checks on the directory below still
    // run.
    ADD_FAILURE() << "saved over a directory";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + SettingsPath());
  }
  struct stat st {};
  ASSERT_EQ(::stat(SettingsPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PersistTest, ReadOnlyFileIsReadButNotWritten) {
  SetMode(dir.path(), 0777);  // a rename could replace the file here
  WriteBytes(SettingsPath(), kOneLineFile);
  SetMode(SettingsPath(), 0444);
  GiveToUnprivileged(SettingsPath());  // only its read-only mark stops a rename
  // Root ignores permission bits, so the load and the save have to run as another user for the
  // mode to matter.
  const std::string result = RunUnprivileged([&] {
    TFakeHost window;
    TPersist persist = Make(window);
    persist.Load();
    if (window.items.lines != TLines{"192.0.2.1"} || !window.checked.value)
      return std::string("not read");
    window.items.lines = {"10.0.0.1", "10.0.0.2"};
    persist.Save();
    return std::string("saved");
  });
  if (result == "UNPRIVILEGED FAILED") GTEST_SKIP() << "cannot drop to uid 65534";
  // The prefix comes from RunUnprivileged, which turns an exception leaving the callback into its
  // result. "not read" or "saved" would fail here too.
  EXPECT_EQ(result, "exception: Cannot create file " + SettingsPath());
  EXPECT_EQ(ReadBytes(SettingsPath()), kOneLineFile);
  // A temporary file left behind by the refused save would be listed here.
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

TEST_F(PersistTest, UnreadableFileRaisesOnLoadAndSaveAndStaysUnchanged) {
  SetMode(dir.path(), 0777);
  WriteBytes(SettingsPath(), kOneLineFile);
  // Write permission without read permission: a save that did not need the old content could go
  // through.
  SetMode(SettingsPath(), 0222);
  const std::string result = RunUnprivileged([&] {
    TFakeHost window;
    TPersist persist = Make(window);
    std::string out;
    try {
      persist.Load();
      out += "loaded;";
    } catch (const EFOpenError& e) {
      out += e.Message() + ";";
    }
    if (!window.items.lines.empty() || window.checked.value) out += "applied;";
    window.items.lines = {"10.0.0.1"};
    try {
      // The save fails with the open error and not the create error, so it gives up on reading the
      // old file before it writes. Going on would lose the records it could not read.
      persist.Save();
      out += "saved";
    } catch (const EFOpenError& e) {
      out += e.Message();
    }
    return out;
  });
  if (result == "UNPRIVILEGED FAILED") GTEST_SKIP() << "cannot drop to uid 65534";
  const std::string message = "Cannot open file " + SettingsPath();
  // With "loaded;", "applied;" or "saved" in the result the comparison fails, so the load must
  // raise and leave the window untouched.
  EXPECT_EQ(result, message + ";" + message);
  // ReadBytes needs read permission again unless the test runs as root.
  SetMode(SettingsPath(), 0644);
  EXPECT_EQ(ReadBytes(SettingsPath()), kOneLineFile);
}

// Something at the path that is neither a regular file nor a directory:
// the load refuses it aloud, the save as always, and neither blocks (the
// case runs in a child that an alarm ends).
enum class TOddFile { Fifo, LinkToDevNull };

struct TOddFileCase {
  const char* label;
  TOddFile kind;
  std::string said;  // by the load, then by the save
  friend void PrintTo(const TOddFileCase& c, std::ostream* os) { *os << c.label; }
};

class PersistOddFile : public PersistTest, public testing::WithParamInterface<TOddFileCase> {};

TEST_P(PersistOddFile, LoadCannotOpenAndSaveCannotCreate) {
  const std::string path = SettingsPath();
  if (GetParam().kind == TOddFile::Fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else {
    ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
  }
  // Opening a FIFO waits for the other end, and none exists here. If the load or save did that,
  // SIGALRM would end the child after 30 seconds and the test would fail instead of hanging.
  const std::string result = RunInChild([&] {
    ::alarm(30);
    TFakeHost window;
    TPersist persist = Make(window);
    std::string out;
    // Both steps run in one loop, so the save is still tried after the load has thrown.
    for (const auto& step : {std::function<void()>([&] { persist.Load(); }),
                             std::function<void()>([&] { persist.Save(); })}) {
      try {
        step();
        out += "done;";
      } catch (const EStreamError& e) {
        // The message is cut where the temporary directory's name begins, as that name differs
        // from run to run. "Cannot open file " and ";" remain.
        out += e.Message().substr(0, e.Message().find(dir.path())) + ";";
      }
    }
    return out + " shown " + std::to_string(window.messages.size());
  });
  EXPECT_EQ(result, GetParam().said);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it to the device and could not tell whether
  // the save had replaced the link with a regular file.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(GetParam().kind == TOddFile::Fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.Listing(), "vellxnet.settings");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PersistOddFile,
    testing::Values(TOddFileCase{"Fifo", TOddFile::Fifo,
                                 "Cannot open file ;Cannot create file ; shown 0"},
                    TOddFileCase{"LinkToDevNull", TOddFile::LinkToDevNull,
                                 "Cannot open file ;Cannot create file ; shown 0"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
