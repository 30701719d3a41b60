// How often long work looks at the window's messages: at most once an
// interval, by a monotonic clock the caller reads. Under Wine every look is a
// round trip to the wine server, too dear for each 16 KB block of an archive,
// yet a click or a key must still be answered within a frame. Kept apart from
// Win32 so the pacing is tested with a made-up clock.
#pragma once

#include <chrono>
#include <optional>

namespace setup::ui {

class TMessagePace {
 public:
  explicit TMessagePace(std::chrono::microseconds interval) : interval_(interval) {}

  // True when the messages are due at `now`: on the first call, once the
  // interval has passed since the last look, and when the clock went back
  // (better a look too many than a window that stops answering). A true
  // answer counts as a look at `now`.
  bool Due(std::chrono::microseconds now);

  // The look just made found messages: input comes in bursts (keys, a drag,
  // a screen reader's questions), so the next call looks again at once.
  void LookAgainAtOnce() { last_look_.reset(); }

 private:
  std::chrono::microseconds interval_;
  std::optional<std::chrono::microseconds> last_look_;
};

}  // namespace setup::ui
