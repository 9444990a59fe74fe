// Load and save of settings files with 1,000, 10,000 and 100,000 list lines:
// the whole path of the settings component (list value encoded, store
// written to a real file and flushed; file read, list value decoded), and the
// list codec alone. Prints the time of each size and the growth per ten
// times the lines (about 10 is linear, about 100 quadratic).
//
// Run: make bench && ./build/bench/settings/bench_settings
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/settings/settingsbench.h"
#include "settings/listcodec.h"
#include "settings/persist.h"
#include "tests/settings/fakes.h"

namespace {

struct TResult {
  int lines;
  size_t bytes;
  double save, load, encode, decode;
};

}  // namespace

int main() {
  const std::string dir = BenchDirectory();
  if (dir.empty()) return 1;
  const std::string program = dir + "/vellxnet";

  std::vector<TResult> results;
  for (int count : {1000, 10000, 100000}) {
    const int repeats = count >= 100000 ? 3 : 10;
    TFakeHost source;
    source.items.lines = Lines(count);
    source.checked.value = true;
    TPersist saver(source, program);
    TFakeHost target;
    TPersist loader(target, program);

    TResult r{count, 0, 0, 0, 0, 0};
    r.save = BestMs(repeats, [&] { saver.Save(); });
    r.load = BestMs(repeats, [&] {
      target.items.lines.clear();
      loader.Load();
    });
    if (target.items.lines != source.items.lines || !target.checked.value) {
      std::fprintf(stderr, "round trip of %d lines changed the lines\n", count);
      return 1;
    }
    r.bytes = std::filesystem::file_size(saver.FileName());
    std::string value;
    r.encode = BestMs(repeats, [&] { value = EncodeListValue(source.items); });
    TFakeStrings decoded;
    r.decode = BestMs(repeats, [&] { DecodeListValue(value, decoded); });
    results.push_back(r);
  }
  std::filesystem::remove_all(dir);

  std::printf("%8s %10s %10s %10s %10s %10s\n", "lines", "file bytes", "save ms", "load ms",
              "encode ms", "decode ms");
  for (const TResult& r : results) {
    std::printf("%8d %10zu %10.3f %10.3f %10.3f %10.3f\n", r.lines, r.bytes, r.save, r.load,
                r.encode, r.decode);
  }
  std::printf("growth per 10x lines (10 = linear, 100 = quadratic):\n");
  for (size_t i = 1; i < results.size(); ++i) {
    const TResult& a = results[i - 1];
    const TResult& b = results[i];
    std::printf("%8d -> %-8d save x%.1f  load x%.1f  encode x%.1f  decode x%.1f\n", a.lines,
                b.lines, b.save / a.save, b.load / a.load, b.encode / a.encode,
                b.decode / a.decode);
  }
  return 0;
}
