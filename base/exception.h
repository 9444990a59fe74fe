#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

// The readable C++ name of a type ("EFOpenError").
std::string DemangledName(const std::type_info& type);

// Root of every failure the program raises. The message is the text the
// operator may see, exactly as the program words it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Silent failure: the exception handler drops it without a word.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// A system resource (a timer, room in a list) could not be had.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
  // "List index out of bounds (%d)" for index.
  static EStringListError OutOfBounds(long long index);
};
