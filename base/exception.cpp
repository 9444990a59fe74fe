#include "base/exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so free must release it; on failure the raw
  // type name is returned.
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(type.name());
}

EStringListError EStringListError::OutOfBounds(long long index) {
  return EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}
