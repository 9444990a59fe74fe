#pragma once

#include <cstdint>
#include <functional>

// The link looks at a connect attempt in steps of this many milliseconds, so even a display
// that accepts at once is noticed no sooner than this.
constexpr int kLookStepMs = 125;

// Waits for a background attempt up to timeoutMs: while more than one step of the time-out
// remains, sleeps one step and looks; then sleeps what remains and looks a last time. For
// 2000 ms the looks come at 125, 250, ..., 1875 and 2000 ms (16 looks); a time-out of 0 or less
// gives one look at once. An outcome is noticed only at a look.
// sleepUntil(offsetMs) sleeps until offsetMs after the start of the wait; finished() looks.
// Returns true at the first look that finds the attempt finished, false after the last look.
bool WaitInLooks(int timeoutMs, const std::function<bool()>& finished,
                 const std::function<void(int64_t offsetMs)>& sleepUntil);
