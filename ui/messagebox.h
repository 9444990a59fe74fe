#pragma once

#include <functional>
#include <string>

// A modal message box with one OK button, shown on the window thread. It
// returns when the box is closed; the thread's events, timer ticks included,
// go on being handled meanwhile, while the program's windows take no input.
class TMessageBox {
 public:
  enum class TIcon { None, Stop };
  using THook =
      std::function<void(const std::string& text, const std::string& caption, TIcon icon)>;

  // Texts are UTF-8.
  static void Show(const std::string& text, const std::string& caption, TIcon icon);
  // While a hook is set, Show calls it in place of showing the box (tests).
  static void SetHook(THook hook);

  // Once the session ends nobody is left to press OK: every open box closes
  // as its OK would, and until Unattended(false) a box that would open writes
  // "<caption>: <text>" as one line to stderr and returns at once (before any
  // hook is asked).
  static void SetUnattended(bool unattended);
  static bool Unattended();
};
