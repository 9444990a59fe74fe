#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "settings/persisthost.h"

// In-memory stand-ins for the window's components: the one home of them for
// the tests, the fuzz targets and the benchmarks, which include this header
// by its path (it needs only the settings library's headers).

class TFakeStrings : public TListStrings {
 public:
  TFakeStrings() = default;
  explicit TFakeStrings(std::vector<std::string> lines) : lines(std::move(lines)) {}

  int Count() const override { return static_cast<int>(lines.size()); }
  std::string Line(int index) const override { return lines.at(static_cast<size_t>(index)); }
  void Clear() override {
    lines.clear();
    ++clears;
  }
  void Append(const std::string& utf8) override {
    if (static_cast<int>(lines.size()) >= capacity)
      throw EOutOfResources("Unable to insert a line");
    lines.push_back(utf8);
  }
  void BeginUpdate() override {
    ++depth;
    ++begins;
  }
  void EndUpdate() override { --depth; }

  std::vector<std::string> lines;
  int capacity = 1 << 30;  // Append refuses past this many lines
  int clears = 0;
  int begins = 0;
  int depth = 0;  // suspensions still open
};

class TFakeBool : public TBoolProperty {
 public:
  bool Get() const override { return value; }
  void Set(bool v) override {
    value = v;
    ++sets;
  }
  bool value = false;
  int sets = 0;
};

// Form1 with ListBox1.Items and CheckBox1.Checked; message boxes recorded.
class TFakeHost : public TPersistHost {
 public:
  std::string Name() const override { return "Form1"; }
  TListStrings* FindStrings(const std::string& component, const std::string& property) override {
    return component == "ListBox1" && property == "Items" ? &items : nullptr;
  }
  TBoolProperty* FindBool(const std::string& component, const std::string& property) override {
    return component == "CheckBox1" && property == "Checked" ? &checked : nullptr;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  TFakeStrings items;
  TFakeBool checked;
  std::vector<std::string> messages;
};
