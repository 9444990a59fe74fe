/*
 * Sleeps to offsets from the start, so slow looks add no drift: 300 ms gives looks at 125, 250 and
 * 300.
 */
#include "link/connectwait.h"

#include <algorithm>

bool WaitInLooks(int timeoutMs, const std::function<bool()>& finished,
                 const std::function<void(int64_t offsetMs)>& sleepUntil) {
  const int64_t total = timeoutMs;
  int64_t at = 0;
  while (total - at > kLookStepMs) {
    at += kLookStepMs;
    sleepUntil(at);
    if (finished()) return true;
  }
  sleepUntil(std::max(total, at));
  return finished();
}
