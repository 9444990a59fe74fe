#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What the settings benchmarks share: the lines they save and load, the
// place of their files, and the timing.

// Loopback addresses, with every tenth line a name outside ASCII.
inline std::vector<std::string> Lines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    lines.push_back(i % 10 == 9
                        ? "anzeige-m\xC3\xBCnchen-" + std::to_string(i)
                        : "127." + std::to_string(i / 65536 % 256) + "." +
                              std::to_string(i / 256 % 256) + "." + std::to_string(i % 256));
  }
  return lines;
}

// A fresh directory for the benchmark's program path ("<dir>/vellxnet",
// whose settings file is "<dir>/vellxnet.settings"); empty when none could
// be made.
inline std::string BenchDirectory() {
  std::string dir = (std::filesystem::temp_directory_path() / "bench_settings.XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return std::string();
  }
  return dir;
}

// The best of repeats runs of run, in milliseconds.
template <typename F>
double BestMs(int repeats, F&& run) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}
