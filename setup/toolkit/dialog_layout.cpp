/*
 * Keeps two kinds of geometry for a dialog's children: content positions, which are independent of
 * scrolling, and anchors, which record distances to the right and bottom client edges. Relayout
 * rebuilds the scroll ranges from the children's current rectangles, places them for the resulting
 * scroll position, and then applies the anchors on top. Observe feeds it from the dialog's events,
 * running Relayout on size and erase events and Scroll on scroll bar and wheel events.
 */
#include "setup/toolkit/dialog_layout.h"

#include <algorithm>
#include <climits>

namespace wcc {
namespace ui = platform::ui;
using ui::Bar;
using ui::EventType;

// With the full cap reserved, adding an anchor never reallocates the vector, so references to
// existing entries stay valid.
DIALOG_LAYOUT::DIALOG_LAYOUT() { anchors_.reserve(kMaxAnchors); }

POINT DIALOG_LAYOUT::ContentPosition(WindowHandle child) const {
  auto it = content_.find(child);
  return it == content_.end() ? POINT{} : it->second;
}

void DIALOG_LAYOUT::InitScrolling(WindowHandle dialog, bool visibleOnly, bool enabledOnly, bool horizontal,
                                  bool vertical) {
  visibleOnly_ = visibleOnly;
  enabledOnly_ = enabledOnly;
  horizontal_ = horizontal;
  vertical_ = vertical;
  scrolling_ = true;
  content_.clear();
  for (WindowHandle c : ui::children(dialog)) {
    ui::Rect r = ui::rect(c);
    content_[c] = POINT{r.left, r.top};
  }
  Relayout(dialog);
}

bool DIALOG_LAYOUT::AddAnchor(WindowHandle dialog, WindowHandle child, int bits) {
  if (!child || bits == 0) return false;
  ui::Rect r = ui::rect(child);
  ui::Rect client = ui::clientRect(dialog);
  // The last two values are the gaps to the client's far edges: in a client 300 wide, a child from
  // 200 to 280 gets a right gap of 20.
  ANCHOR a{child, bits, r.width(), r.height(), r.left, r.top, client.width() - r.right, client.height() - r.bottom};
  anchorsPresent_ = true;
  if (static_cast<int>(anchors_.size()) < kMaxAnchors) anchors_.push_back(a);
  return true;
}

void DIALOG_LAYOUT::Relayout(WindowHandle dialog) {
  // Moving children or changing scroll bars here may raise events that reach Relayout again
  // through Observe; the flag turns such nested calls away.
  if (running_ || !ui::exists(dialog)) return;
  running_ = true;
  if (scrolling_) {
    ui::ScrollInfo hs, vs;
    int sx = ui::scrollInfo(dialog, Bar::Horizontal, hs) ? hs.pos : 0;
    int sy = ui::scrollInfo(dialog, Bar::Vertical, vs) ? vs.pos : 0;
    // The union of the children's content rectangles, widened to the origin.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    std::vector<WindowHandle> kids = ui::children(dialog);
    for (WindowHandle c : kids) {
      ui::Rect r = ui::rect(c);
      // Adding the scroll position undoes the scrolling: a child now at 10 with the bar at 30 has
      // content position 40.
      POINT p{r.left + sx, r.top + sy};
      // Stored before the filters below, so hidden or disabled children still move with the rest
      // even when they don't count towards the range.
      content_[c] = p;
      if (visibleOnly_ && !ui::isVisible(c)) continue;
      if (enabledOnly_ && !ui::isEnabled(c)) continue;
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x + r.width());
      bottom = std::max(bottom, p.y + r.height());
    }
    // No child counted, so the sentinels are replaced by an empty area at the origin before they
    // reach the arithmetic below.
    if (left == INT_MAX) left = top = right = bottom = 0;
    left = std::min(left, 0);
    top = std::min(top, 0);
    ui::Rect client = ui::clientRect(dialog);
    int nx = 0, ny = 0;
    if (horizontal_)
      nx = ui::setScrollInfo(dialog, Bar::Horizontal, ui::ScrollInfo{left, right - 1, client.width(), sx}, true);
    if (vertical_)
      ny = ui::setScrollInfo(dialog, Bar::Vertical, ui::ScrollInfo{top, bottom - 1, client.height(), sy}, true);
    // Uses the positions setScrollInfo returned, not the old ones, since a changed range or page
    // can shift them. Content position 40 at scroll position 25 lands at 15. A direction that is
    // switched off uses 0.
    for (WindowHandle c : kids) {
      ui::Rect r = ui::rect(c);
      POINT p = content_[c];
      ui::move(c, ui::Rect{p.x - nx, p.y - ny, p.x - nx + r.width(), p.y - ny + r.height()}, false);
    }
  }
  if (anchorsPresent_) {
    ui::Rect client = ui::clientRect(dialog);
    int W = client.width(), H = client.height();
    for (ANCHOR& a : anchors_) {
      ui::Rect r = ui::rect(a.child);
      // The child was resized since the last pass. Without the right-edge bit its gap is taken
      // afresh: in a client 300 wide, a child now spanning 200 to 290 gets gap 10, and the
      // left-edge rule gives 300 - 10 - 90 = 200, leaving it where it is.
      if (r.width() != a.width) {
        if (a.bits & kRightToRight) r.left += a.width - r.width(), r.right += a.width - r.width();
        else a.rightGap = W - r.right;
        a.width = r.width();
      }
      if (r.height() != a.height) {
        if (a.bits & kBottomToBottom) r.top += a.height - r.height(), r.bottom += a.height - r.height();
        else a.bottomGap = H - r.bottom;
        a.height = r.height();
      }
      // Take a child from 200 to 280 with gap 20 in a client that grows from 300 to 350. Both
      // horizontal bits move it to 250 to 330; the right-edge bit alone stretches it to 200 to
      // 330. The vertical bits work the same way.
      int nl = (a.bits & kLeftToRight) ? W - a.rightGap - a.width : r.left;
      int nr = (a.bits & kRightToRight) ? W - a.rightGap : r.right;
      int nt = (a.bits & kTopToBottom) ? H - a.bottomGap - a.height : r.top;
      int nb = (a.bits & kBottomToBottom) ? H - a.bottomGap : r.bottom;
      ui::move(a.child, ui::Rect{nl, nt, nr, nb}, true);
      a.width = std::max(nr - nl, 0);
      a.height = std::max(nb - nt, 0);
      a.left = nl;
      a.top = nt;
      a.rightGap = W - nr;
      a.bottomGap = H - nb;
    }
  }
  running_ = false;
}

void DIALOG_LAYOUT::Scroll(WindowHandle dialog, Bar bar, int request, int thumb) {
  if (!scrolling_ || !(bar == Bar::Horizontal ? horizontal_ : vertical_)) return;
  ui::ScrollInfo s;
  int p = ui::scrollInfo(dialog, bar, s) ? s.pos : 0;
  int next = p;
  switch (request) {
    case SB_LINEUP: next = p - 1; break;
    case SB_LINEDOWN: next = p + 1; break;
    case SB_PAGEUP: next = p - s.page; break;
    case SB_PAGEDOWN: next = p + s.page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = thumb; break;
    default: break;
  }
  int clamped = ui::setScrollPos(dialog, bar, next);
  // Measured from the position actually set, so a request past the end scrolls only as far as the
  // bar moved. Going from 10 to 15 gives -5, shifting the content up or left.
  int d = p - clamped;
  if (d != 0) ui::scroll(dialog, bar == Bar::Horizontal ? d : 0, bar == Bar::Vertical ? d : 0, true);
}

bool DIALOG_LAYOUT::Observe(WindowHandle dialog, const ui::Event& e) {
  switch (e.type) {
    case EventType::Destroy:
      if (scrolling_) content_.clear();
      break;
    case EventType::Size:
      // A minimized dialog has no useful client area to anchor against, so the children keep their
      // places until it is restored.
      if (e.sizeType != ui::kMinimized) Relayout(dialog);
      break;
    case EventType::EraseBackground:
      Relayout(dialog);
      break;
    case EventType::HScroll:
    case EventType::VScroll:
      // A scroll bar control's own requests are its parent's business.
      if (e.source == 0) Scroll(dialog, e.type == EventType::HScroll ? Bar::Horizontal : Bar::Vertical, e.request, e.pos);
      break;
    case EventType::MouseWheel: {
      ui::ScrollInfo s;
      int p = ui::scrollInfo(dialog, Bar::Vertical, s) ? s.pos : 0;
      // In 16-bit arithmetic, as the thumb position of a scroll request.
      auto thumb = static_cast<std::int16_t>(static_cast<std::int16_t>(p) - static_cast<std::int16_t>(e.delta));
      Scroll(dialog, Bar::Vertical, SB_THUMBPOSITION, thumb);
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace wcc
