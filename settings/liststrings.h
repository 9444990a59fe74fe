#pragma once

#include <string>

// A list of lines as the settings component needs it (the lines of a list
// box). Lines are UTF-8. Called on the window thread only.
class TListStrings {
 public:
  virtual ~TListStrings() = default;
  virtual int Count() const = 0;
  virtual std::string Line(int index) const = 0;  // 0 <= index < Count()
  // Removes every line; no line is selected afterwards.
  virtual void Clear() = 0;
  // Adds a line at the end. May throw EOutOfResources "Unable to insert a line".
  virtual void Append(const std::string& utf8) = 0;
  // Suspend and resume drawing; they nest, and only the outermost
  // EndUpdate draws the list anew.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};
