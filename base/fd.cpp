/*
 * Takes the old descriptor out of the field before closing it, so a later call cannot close it
 * again.
 */
#include "base/fd.h"

#include <unistd.h>

#include <utility>

int TFd::Release() noexcept {
  return std::exchange(FFd, -1);
}

void TFd::Reset(int fd) noexcept {
  const int old = std::exchange(FFd, fd);
  // Resetting to the descriptor already held leaves it open.
  if (old >= 0 && old != fd) ::close(old);
}

bool TFd::Close() noexcept {
  const int old = std::exchange(FFd, -1);
  return old < 0 || ::close(old) == 0;
}
