#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/ui.h"
#include "setup/toolkit/types.h"

namespace wcc {

// Scrolls a dialog over the area its children cover and keeps children
// anchored to the right or bottom side in place when the dialog is resized.
class DIALOG_LAYOUT {
 public:
  static constexpr int kMaxAnchors = 1000;
  static constexpr int kWheelNotch = 120;

  enum AnchorBits : int {
    kLeftToRight = 1,   // the left edge keeps its distance from the right side
    kRightToRight = 2,  // the right edge keeps its distance from the right side
    kTopToBottom = 4,
    kBottomToBottom = 8
  };

  struct ANCHOR {
    WindowHandle child = 0;
    std::int32_t bits = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t rightGap = 0;
    std::int32_t bottomGap = 0;
  };

  DIALOG_LAYOUT();

  void InitScrolling(WindowHandle dialog, bool visibleOnly, bool enabledOnly, bool horizontal, bool vertical);
  // False for a null child or zero bits; past 1000 anchors the new one is dropped.
  bool AddAnchor(WindowHandle dialog, WindowHandle child, int bits);
  void Relayout(WindowHandle dialog);
  // Sees every event of the dialog first; never consumes one.
  bool Observe(WindowHandle dialog, const platform::ui::Event& event);

  const std::vector<ANCHOR>& Anchors() const { return anchors_; }
  bool ScrollingOn() const { return scrolling_; }
  // A child's position at scroll position zero.
  POINT ContentPosition(WindowHandle child) const;

 private:
  void Scroll(WindowHandle dialog, platform::ui::Bar bar, int request, int pos);

  std::vector<ANCHOR> anchors_;
  std::map<WindowHandle, POINT> content_;
  bool anchorsPresent_ = false;
  bool scrolling_ = false;
  bool visibleOnly_ = false;
  bool enabledOnly_ = false;
  bool horizontal_ = true;
  bool vertical_ = true;
  bool running_ = false;
};

}  // namespace wcc
