/*
 * Keeps lines in a vector and counts nested updates in depth, which returns to 0 once every
 * BeginUpdate has its EndUpdate.
 */
#pragma once

#include <string>
#include <vector>

#include "settings/liststrings.h"

// A list of lines in memory for the fuzz targets.
class TVectorList : public TListStrings {
 public:
  int Count() const override { return static_cast<int>(lines.size()); }
  // A negative index turns huge in the cast, so at() throws for it too.
  std::string Line(int index) const override { return lines.at(static_cast<size_t>(index)); }
  void Clear() override { lines.clear(); }
  void Append(const std::string& utf8) override { lines.push_back(utf8); }
  void BeginUpdate() override { ++depth; }
  void EndUpdate() override { --depth; }

  std::vector<std::string> lines;
  int depth = 0;
};
