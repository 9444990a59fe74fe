#pragma once

#include <string>

#include "base/exception.h"

// Every failure of the display link. The message is the link's own text ("Connect timed out.",
// "Not Connected", ...).
class ELinkError : public Exception {
 public:
  using Exception::Exception;
};

// A failed socket call or name lookup, carrying its Windows Sockets code (10061, 11001, ...).
// Message: "Socket Error # <code>" CR LF "<the code's text>".
class ESocketError : public ELinkError {
 public:
  explicit ESocketError(int code);
  int Code() const { return FCode; }

 private:
  int FCode;
};
