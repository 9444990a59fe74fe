#pragma once

// A Boolean property of a window component (Checked of a check box), as the
// settings component reads and sets it. Setting it triggers no handler.
class TBoolProperty {
 public:
  virtual ~TBoolProperty() = default;
  virtual bool Get() const = 0;
  virtual void Set(bool value) = 0;
};
