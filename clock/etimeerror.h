#pragma once

#include "base/exception.h"

// The local time could not be read, or a time of day lies outside 00:00:00 to 23:59:59.
class ETimeError : public Exception {
 public:
  using Exception::Exception;
};
