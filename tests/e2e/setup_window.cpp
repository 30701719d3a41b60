#include "setup_window.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

WindowInfo ControlAt(HWND window, const ControlPlace& place, DWORD dpi) {
  const auto scale = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
  const std::vector<WindowInfo> children = DescendantWindows(window);
  for (const WindowInfo& child : children) {
    if (std::abs(child.client.left - scale(place.left)) <= 1 &&
        std::abs(child.client.top - scale(place.top)) <= 1 &&
        std::abs(child.client.right - child.client.left - scale(place.width)) <= 1 &&
        std::abs(child.client.bottom - child.client.top - scale(place.height)) <= 1) {
      return child;
    }
  }
  throw DriverError(std::string("no control at the place of ") + place.name + " (" +
                    std::to_string(scale(place.left)) + "," + std::to_string(scale(place.top)) +
                    " " + std::to_string(scale(place.width)) + "x" +
                    std::to_string(scale(place.height)) + "); the children:\n" +
                    Describe(children));
}

}  // namespace e2e
