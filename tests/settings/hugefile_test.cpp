// Settings files far larger than what they hold: the program's records,
// then a hole of gigabytes (a sparse file, no disk space used). A load reads
// the records and not what lies behind them, and memory stays small.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "settings/persist.h"
#include "tests/settings/fakes.h"
#include "tests/settings/records.h"
#include "tests/settings/testfiles.h"

namespace {

using TLines = std::vector<std::string>;

const std::string kKey = "Form1\\Persist1";
constexpr uint64_t kGiB = uint64_t{1} << 30;
// What a load and a save may read, and how much the peak of the resident
// memory (VmHWM) may grow, whatever the file's size.
constexpr uint64_t kMaxReadBytes = 1 << 20;
constexpr uint64_t kMaxPeakGrowthKiB = 16 * 1024;

// A number from a "Name: value" line of a /proc file; -1 when missing.
int64_t ProcValue(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stoll(line.substr(name.size() + 1));
  return -1;
}

std::string Joined(const TLines& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : ",") + line;
  return out;
}

struct THugeCase {
  const char* label;
  std::string records;  // at the start of the file
  uint64_t size;        // of the whole file, a hole after the records
  TLines lines;         // restored
  bool checked;         // restored
  friend void PrintTo(const THugeCase& c, std::ostream* os) { *os << c.label; }
};

class PersistHugeFile : public testing::TestWithParam<THugeCase> {};

TEST_P(PersistHugeFile, LoadsTheRecordsAndReadsNothingBehindThem) {
  const THugeCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.File("vellxnet.settings");
  WriteBytes(path, FileHeader() + c.records);
  if (::truncate(path.c_str(), static_cast<off_t>(c.size)) != 0)
    GTEST_SKIP() << "no sparse file of " << c.size << " bytes here";

  // In a child, so that its peak memory can be reset and measured alone.
  const std::string result = RunInChild([&] {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    if (!reset || ProcValue("/proc/self/io", "rchar") < 0) return std::string("NO MEASURES");
    const int64_t read_before = ProcValue("/proc/self/io", "rchar");
    const int64_t peak_before = ProcValue("/proc/self/status", "VmHWM");

    TFakeHost host;
    TPersist persist(host, dir.File("vellxnet"));
    persist.Load();
    std::string out = "restored [" + Joined(host.items.lines) + "]" +
                      (host.checked.value ? " checked" : "") + ", shown " +
                      std::to_string(host.messages.size());
    persist.Save();

    const int64_t read = ProcValue("/proc/self/io", "rchar") - read_before;
    const int64_t growth = ProcValue("/proc/self/status", "VmHWM") - peak_before;
    out += read < static_cast<int64_t>(kMaxReadBytes) ? ", read little"
                                                      : ", read " + std::to_string(read);
    out += growth < static_cast<int64_t>(kMaxPeakGrowthKiB)
               ? ", peak small"
               : ", peak grew by " + std::to_string(growth) + " KiB";
    return out;
  });
  if (result == "NO MEASURES") GTEST_SKIP() << "no /proc/self/io or no reset of VmHWM";
  EXPECT_EQ(result, "restored [" + Joined(c.lines) + "]" + (c.checked ? " checked" : "") +
                        ", shown 0, read little, peak small");
  // The save wrote the records back, without the hole.
  EXPECT_EQ(ReadBytes(path),
            SettingsFile(BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"127.0.0.2"})) +
                         TextRecord("CheckBox1_Checked", kKey, c.checked ? "True" : "False")));
}

const std::string kListRecord =
    BinaryRecord("ListBox1_Items", kKey, ShortLinesValue({"127.0.0.2"}));

INSTANTIATE_TEST_SUITE_P(
    Table, PersistHugeFile,
    testing::Values(
        THugeCase{.label = "RecordsThen64GiBOfZeros",
                  .records = kListRecord + TextRecord("CheckBox1_Checked", kKey, "True"),
                  .size = 64 * kGiB,
                  .lines = {"127.0.0.2"},
                  .checked = true},
        // The second record claims 2 GiB of data where 1 GiB is left: found
        // from the file's size, not by reading.
        THugeCase{.label = "DataSizeBeyondTheEndOf1GiB",
                  .records = kListRecord + Record("CheckBox1_Checked", kKey, 1, "True", 0x7FFFFFFF),
                  .size = kGiB,
                  .lines = {"127.0.0.2"},
                  .checked = false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
