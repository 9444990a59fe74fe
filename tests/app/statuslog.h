#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/main.h"
#include "clock/timemessage.h"
#include "ui/application.h"

// Every status text the window sets, in order, with the moment, the local time then and
// whether the window was on screen. Actions can be hung on an address's turn: when its
// "Connecting to" text is set, or when its "Sending data..." text is (the hold follows); they
// are posted, so they run where the window next handles its messages.
class TStatusLog {
 public:
  using TClock = std::chrono::steady_clock;
  struct TEntry {
    int Panel;
    std::string Text;
    TClock::time_point At;
    TLocalTime Wall;
    bool Visible;
    std::string Serving;  // the address whose turn it is, if any
  };
  enum class TStage { Connecting, Hold };

  explicit TStatusLog(TForm1& form) : FForm(form) {
    form.OnStatusText = [this](int panel, const std::string& text) { Record(panel, text); };
  }
  ~TStatusLog() { FForm.OnStatusText = nullptr; }
  TStatusLog(const TStatusLog&) = delete;
  TStatusLog& operator=(const TStatusLog&) = delete;

  // Runs once, posted, at that stage of the address's next turn.
  void At(const std::string& address, TStage stage, std::function<void()> action) {
    FTriggers.push_back({address, stage, std::move(action)});
  }
  // Called with each entry as it is recorded, before the triggers.
  std::function<void(const TEntry&)> OnEntry;

  const std::vector<TEntry>& Entries() const { return FEntries; }
  std::vector<std::string> Texts(int panel) const {
    std::vector<std::string> texts;
    for (const TEntry& e : FEntries)
      if (e.Panel == panel) texts.push_back(e.Text);
    return texts;
  }
  // The addresses SendTime was given, in order.
  std::vector<std::string> Served() const {
    std::vector<std::string> served;
    for (const TEntry& e : FEntries)
      if (IsConnecting(e)) served.push_back(Address(e.Text));
    return served;
  }
  // The first entry of the panel with that text at or after index from; null when none.
  const TEntry* Find(int panel, const std::string& text, size_t from = 0) const {
    for (size_t i = from; i < FEntries.size(); ++i)
      if (FEntries[i].Panel == panel && FEntries[i].Text == text) return &FEntries[i];
    return nullptr;
  }
  void Clear() { FEntries.clear(); }

 private:
  struct TTrigger {
    std::string Address;
    TStage Stage;
    std::function<void()> Action;
  };

  static bool IsConnecting(const TEntry& e) {
    const std::string head = "Connecting to ", tail = "...";
    return e.Panel == 0 && e.Text.size() >= head.size() + tail.size() &&
           e.Text.compare(0, head.size(), head) == 0 &&
           e.Text.compare(e.Text.size() - tail.size(), tail.size(), tail) == 0;
  }
  static std::string Address(const std::string& text) {
    return text.substr(14, text.size() - 14 - 3);
  }

  void Record(int panel, const std::string& text) {
    TEntry entry{panel, text, TClock::now(), LocalTimeNow(), FForm.isVisible(), FServing};
    if (IsConnecting(entry)) entry.Serving = FServing = Address(text);
    FEntries.push_back(entry);
    if (OnEntry) OnEntry(entry);
    for (auto it = FTriggers.begin(); it != FTriggers.end(); ++it) {
      const bool due =
          it->Address == FServing && panel == 0 &&
          (it->Stage == TStage::Connecting ? IsConnecting(entry) : text == "Sending data...");
      if (!due) continue;
      Application->Post(std::move(it->Action));
      FTriggers.erase(it);
      return;
    }
  }

  TForm1& FForm;
  std::vector<TEntry> FEntries;
  std::vector<TTrigger> FTriggers;
  std::string FServing;
};
