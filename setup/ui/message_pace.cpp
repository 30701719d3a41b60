#include "ui/message_pace.h"

namespace setup::ui {

bool TMessagePace::Due(std::chrono::microseconds now) {
  if (last_look_ && now >= *last_look_ && now - *last_look_ < interval_) return false;
  last_look_ = now;
  return true;
}

}  // namespace setup::ui
