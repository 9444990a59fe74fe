#pragma once

#include <string>

#include "base/exception.h"

// Failures of the settings file's byte stream. The message names the path
// exactly as the caller passed it.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// The file could not be opened or read: "Cannot open file <path>".
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& path) : EStreamError("Cannot open file " + path) {}
};

// The file could not be created or written: "Cannot create file <path>".
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& path) : EStreamError("Cannot create file " + path) {}
};
