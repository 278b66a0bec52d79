/*
 * Maps a window's client pixels to a world rectangle with screen = world * scale + offset on each
 * axis, while the scroll bars show the negated offset. Fitting, zooming and scrolling into view
 * store a new scale or offset and then go through changed, where the bars may still correct the
 * offset before the repaint. Scroll requests shift the window's pixels instead, and panning is fed
 * to the same scroll code as thumb positions. ViewInit has to come first. The client rectangle is
 * a cached copy, so ViewUpdateScrollBars has to run after a resize.
 */
#include "setup/toolkit/view_mapping.h"

#include <algorithm>
#include <cmath>

namespace wcc {
namespace ui = platform::ui;
namespace {

// Smallest width or height the fit functions divide by. The test also turns down reversed
// rectangles, whose extent is negative.
constexpr float kSmallest = 1e-5f;

bool floatMode(const VIEW_MAPPING* m) { return (m->flags & VIEW_MAPPING::kFloat) != 0; }

// In integer mode range and offset hold whole numbers.
float whole(const VIEW_MAPPING* m, float v) { return floatMode(m) ? v : std::trunc(v); }

// The bars come first because updateAxis may rewrite the offsets, and the repaint must use the
// final ones. The null rectangle makes the client size be read afresh from the window.
void changed(WindowHandle window, VIEW_MAPPING* m) {
  ViewUpdateScrollBars(window, m, nullptr);
  ui::invalidate(window);
}

// Hands one axis to its scroll bar in pixels and takes the offset back. A world range of 0 to 100
// at scale 2 with offset -30 becomes a bar from 0 to 200 at position 30.
void updateAxis(WindowHandle window, VIEW_MAPPING* m, ui::Bar bar, float lo, float hi, float scale, int page,
                float& offset, bool centre) {
  int min = static_cast<int>(lo * scale), max = static_cast<int>(hi * scale);
  bool keep = (m->flags & VIEW_MAPPING::kKeepBars) != 0;
  if (max - min < page && centre) {
    // Content smaller than the page is centred whatever the scroll position was. For a range of 10
    // to 60 at scale 2 and a page of 300, the margin is (300 - 100) / 2 = 100 and the offset 100 -
    // 20 = 80, so world 10 lands on pixel 100. The bar's answer is ignored here, or it could undo
    // the centring.
    int margin = (page - (max - min)) / 2;
    offset = whole(m, static_cast<float>(margin) - lo * scale);
    ui::setScrollInfo(window, bar, ui::ScrollInfo{min, max, page, static_cast<int>(-offset), keep}, true);
    return;
  }
  // The position the bar answers replaces the offset, so picture and bar agree. As positions are
  // integers, this drops a fraction of the offset even in float mode.
  int pos = ui::setScrollInfo(window, bar, ui::ScrollInfo{min, max, page, static_cast<int>(-offset), keep}, true);
  offset = static_cast<float>(-pos);
}

// Turns a scroll request into a bar position, then moves the window's content by the difference. A
// bar that gives no information counts as standing at 0 with the default page.
int scrollAxis(WindowHandle window, VIEW_MAPPING* m, ui::Bar bar, std::uint32_t code, float& offset, int line) {
  ui::ScrollInfo s;
  int p = ui::scrollInfo(window, bar, s) ? s.pos : 0;
  int next = p;
  switch (static_cast<int>(code & 0xFFFF)) {
    case SB_LINEUP: next = p - line; break;
    case SB_LINEDOWN: next = p + line; break;
    case SB_PAGEUP: next = p - s.page; break;
    case SB_PAGEDOWN: next = p + s.page; break;
    case SB_THUMBPOSITION:
    // The high word is read as signed, so a negative position survives: 0xFFF6 becomes -10. Thumb
    // positions are therefore limited to -32768 to 32767.
    case SB_THUMBTRACK: next = static_cast<std::int16_t>((code >> 16) & 0xFFFF); break;
    default: break;
  }
  // What counts is the position the bar settles on, not the one asked for. If it did not move,
  // nothing is scrolled.
  int clamped = ui::setScrollPos(window, bar, next);
  if (clamped == p) return 0;
  // New offset minus old, in pixels: position 40 with offset -30 gives -10, so the content moves
  // left or up by 10. Float mode rounds to the nearest pixel because the old offset may hold a
  // fraction.
  int distance = floatMode(m) ? static_cast<int>(std::floor(-clamped - offset + 0.5f))
                              : -clamped - static_cast<int>(offset);
  offset = static_cast<float>(-clamped);
  ui::scroll(window, bar == ui::Bar::Horizontal ? distance : 0, bar == ui::Bar::Vertical ? distance : 0, false);
  return distance;
}

}  // namespace

// Resets the whole mapping, including range, scale and a pan in progress. The flags must be stored
// before the bars are updated, as updateAxis reads them.
void ViewInit(WindowHandle window, VIEW_MAPPING* m, std::int32_t flags) {
  *m = VIEW_MAPPING{};
  m->window = window;
  m->flags = flags;
  ViewUpdateScrollBars(window, m, nullptr);
  m->zoomX = m->zoomY = 2.0f;
}

// A given rectangle is taken as the client area without asking the window. With null the window is
// asked, and if it no longer exists the mapping stays as it was. Either way the offsets may
// change.
void ViewUpdateScrollBars(WindowHandle window, VIEW_MAPPING* m, const RECT* rect) {
  if (rect) {
    m->client = *rect;
  } else {
    if (!ui::exists(window)) return;
    ui::Rect c = ui::clientRect(window);
    m->client = RECT{c.left, c.top, c.right, c.bottom};
  }
  updateAxis(window, m, ui::Bar::Horizontal, m->x1, m->x2, m->scaleX, m->client.right - m->client.left, m->offsetX,
             (m->flags & VIEW_MAPPING::kCentreX) != 0);
  updateAxis(window, m, ui::Bar::Vertical, m->y1, m->y2, m->scaleY, m->client.bottom - m->client.top, m->offsetY,
             (m->flags & VIEW_MAPPING::kCentreY) != 0);
}

// Leaves the scale alone and requests no repaint. The cached client rectangle is passed back in,
// so the window is not asked for its size.
void ViewSetRange(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2) {
  m->x1 = whole(m, x1), m->y1 = whole(m, y1), m->x2 = whole(m, x2), m->y2 = whole(m, y2);
  ViewUpdateScrollBars(window, m, &m->client);
}

void ViewSetRangeInt(WindowHandle window, VIEW_MAPPING* m, int x1, int y1, int x2, int y2) {
  ViewSetRange(window, m, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

// Rounds to the nearest pixel: world 3.3 at scale 2 and offset 10 is 16.6, so 17. The point is
// written even when the answer is false, and the right and bottom edges count as inside.
bool ViewWorldToScreen(const VIEW_MAPPING* m, const FPOINT& w, FPOINT* s) {
  float x = std::floor(m->scaleX * w.x + m->offsetX + 0.5f), y = std::floor(m->scaleY * w.y + m->offsetY + 0.5f);
  if (s) *s = FPOINT{x, y};
  return x >= m->client.left && x <= m->client.right && y >= m->client.top && y <= m->client.bottom;
}

// Inverse of ViewWorldToScreen without the rounding. The answer tests the world range, not the
// client area, and the far edges are outside. The scales must not be zero.
bool ViewScreenToWorld(const VIEW_MAPPING* m, const FPOINT& s, FPOINT* w) {
  float x = (s.x - m->offsetX) / m->scaleX, y = (s.y - m->offsetY) / m->scaleY;
  if (w) *w = FPOINT{x, y};
  return x >= m->x1 && x < m->x2 && y >= m->y1 && y < m->y2;
}

// Cuts fractions off where ViewWorldToScreen rounds: world 3 at scale 1.5 and offset 10 is 14.5,
// which gives 14 here and 15 there.
bool ViewWorldToScreenInt(const VIEW_MAPPING* m, const POINT& w, POINT* s) {
  int x = static_cast<int>(m->scaleX * w.x + static_cast<int>(m->offsetX));
  int y = static_cast<int>(m->scaleY * w.y + static_cast<int>(m->offsetY));
  if (s) *s = POINT{x, y};
  return x >= m->client.left && x <= m->client.right && y >= m->client.top && y <= m->client.bottom;
}

bool ViewScreenToWorldInt(const VIEW_MAPPING* m, const POINT& s, POINT* w) {
  int x = static_cast<int>((s.x - static_cast<int>(m->offsetX)) / m->scaleX);
  int y = static_cast<int>((s.y - static_cast<int>(m->offsetY)) / m->scaleY);
  if (w) *w = POINT{x, y};
  return x >= m->x1 && x < m->x2 && y >= m->y1 && y < m->y2;
}

int ViewHScroll(WindowHandle window, VIEW_MAPPING* m, std::uint32_t code, const RECT*) {
  return scrollAxis(window, m, ui::Bar::Horizontal, code, m->offsetX, m->lineX);
}

int ViewVScroll(WindowHandle window, VIEW_MAPPING* m, std::uint32_t code, const RECT*) {
  return scrollAxis(window, m, ui::Bar::Vertical, code, m->offsetY, m->lineY);
}

// Brings the world point under the given pixel to the centre of the client area at the new scale.
// With a client width of 200, scale 1, offset 0 and pixel 50, going to scale 2 gives offset 100 -
// 50 * 2 = 0, and world 50 shows at 100. A null point zooms about the centre.
void ViewZoomAt(WindowHandle window, VIEW_MAPPING* m, float scaleX, float scaleY, const POINT* point) {
  int cx = m->client.right / 2, cy = m->client.bottom / 2;
  POINT p = point ? *point : POINT{cx, cy};
  // Both offsets need the old scales, so they are worked out before the scales are replaced.
  m->offsetX = whole(m, cx - ((p.x - m->offsetX) / m->scaleX) * scaleX);
  m->offsetY = whole(m, cy - ((p.y - m->offsetY) / m->scaleY) * scaleY);
  m->scaleX = scaleX;
  m->scaleY = scaleY;
  changed(window, m);
}

void ViewZoomIn(WindowHandle window, VIEW_MAPPING* m, const POINT* point) {
  ViewZoomAt(window, m, m->scaleX * m->zoomX, m->scaleY * m->zoomY, point);
}

void ViewZoomOut(WindowHandle window, VIEW_MAPPING* m, const POINT* point) {
  ViewZoomAt(window, m, m->scaleX / m->zoomX, m->scaleY / m->zoomY, point);
}

bool ViewFitRange(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2) {
  if (x2 - x1 < kSmallest || y2 - y1 < kSmallest) return false;
  float sx = (m->client.right - m->client.left) / (x2 - x1), sy = (m->client.bottom - m->client.top) / (y2 - y1);
  bool useX = (m->flags & VIEW_MAPPING::kFitUseX) != 0, useY = (m->flags & VIEW_MAPPING::kFitUseY) != 0;
  // One axis flag alone makes that axis set both scales; both together count as none. For a 200 by
  // 100 client and a 50 by 50 range the scales are 4 and 2: kFitUseX gives 4 twice, no flag gives
  // 2 twice, and kIndependentFit keeps both.
  if (useX && !useY) sy = sx;
  else if (useY && !useX) sx = sy;
  else if (!(m->flags & VIEW_MAPPING::kIndependentFit)) sx = sy = std::min(sx, sy);
  m->scaleX = sx;
  m->scaleY = sy;
  m->offsetX = whole(m, -x1 * sx);
  m->offsetY = whole(m, -y1 * sy);
  changed(window, m);
  return true;
}

// Ignores the fit flags and takes the scale at which the whole rectangle fits, splitting the spare
// room evenly. For x from 10 to 60 in a 200 by 100 client at scale 2, the offset is 50 - 20 = 30,
// so world 10 shows at 50.
bool ViewFitRangeUniform(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2) {
  float w = x2 - x1, h = y2 - y1;
  if (w < kSmallest || h < kSmallest) return false;
  float cw = static_cast<float>(m->client.right - m->client.left), ch = static_cast<float>(m->client.bottom - m->client.top);
  float s = std::min(cw / w, ch / h);
  m->scaleX = m->scaleY = s;
  m->offsetX = whole(m, (cw - w * s) / 2 - x1 * s);
  m->offsetY = whole(m, (ch - h * s) / 2 - y1 * s);
  changed(window, m);
  return true;
}

bool ViewZoomToScreenRect(WindowHandle window, VIEW_MAPPING* m, const RECT& r) {
  float sw = static_cast<float>(r.right - r.left), sh = static_cast<float>(r.bottom - r.top);
  if (sw < kSmallest || sh < kSmallest) return false;
  float cw = static_cast<float>(m->client.right - m->client.left), ch = static_cast<float>(m->client.bottom - m->client.top);
  float factor = std::min(cw / sw, ch / sh);
  // The middle of the selection in world units, taken while the old scale and offset still hold.
  // It is then placed at the middle of the client area. One factor serves both axes, so their
  // ratio stays.
  float wx = ((r.left + r.right) / 2.0f - m->offsetX) / m->scaleX, wy = ((r.top + r.bottom) / 2.0f - m->offsetY) / m->scaleY;
  m->scaleX *= factor;
  m->scaleY *= factor;
  m->offsetX = whole(m, cw / 2 - wx * m->scaleX);
  m->offsetY = whole(m, ch / 2 - wy * m->scaleY);
  changed(window, m);
  return true;
}

// Places the stored world range in a part of the screen, starting at its top left corner. Of the
// fit flags only kIndependentFit matters here.
bool ViewFitRangeToRect(WindowHandle window, VIEW_MAPPING* m, const RECT& r) {
  float w = m->x2 - m->x1, h = m->y2 - m->y1;
  if (w < kSmallest || h < kSmallest) return false;
  float sx = (r.right - r.left) / w, sy = (r.bottom - r.top) / h;
  if (!(m->flags & VIEW_MAPPING::kIndependentFit)) sx = sy = std::min(sx, sy);
  m->scaleX = sx;
  m->scaleY = sy;
  m->offsetX = whole(m, r.left - m->x1 * sx);
  m->offsetY = whole(m, r.top - m->y1 * sy);
  changed(window, m);
  return true;
}

void ViewScrollIntoViewF(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2) {
  float cw = static_cast<float>(m->client.right - m->client.left), ch = static_cast<float>(m->client.bottom - m->client.top);
  auto fit = [&](float lo, float hi, float scale, float& offset, float size) {
    float a = lo * scale + offset, b = hi * scale + offset;
    // The far edge is handled first, so that the near edge wins when the rectangle is larger than
    // the client. With size 100 and edges at 50 and 200, the first step moves by -100 and the
    // second by +50, leaving the near edge at 0.
    if (b > size) offset -= b - size, a -= b - size;
    if (a < 0) offset -= a;
    offset = whole(m, offset);
  };
  fit(x1, x2, m->scaleX, m->offsetX, cw);
  fit(y1, y2, m->scaleY, m->offsetY, ch);
  changed(window, m);
}

void ViewScrollIntoView(WindowHandle window, VIEW_MAPPING* m, const RECT& w) {
  ViewScrollIntoViewF(window, m, static_cast<float>(w.left), static_cast<float>(w.top), static_cast<float>(w.right),
                      static_cast<float>(w.bottom));
}

// panStart stays put to tell a drag from a click, while panLast follows the pointer.
void ViewBeginPan(WindowHandle, VIEW_MAPPING* m, const POINT& point) {
  m->panStart = m->panLast = point;
  m->pan |= VIEW_MAPPING::kPanning;
}

int ViewPan(WindowHandle window, VIEW_MAPPING* m, const POINT& point, const RECT* rect) {
  if (!(m->pan & VIEW_MAPPING::kPanning)) return 0;
  int x = static_cast<std::int16_t>(point.x), y = static_cast<std::int16_t>(point.y);
  // A shift of one pixel does not count as a drag. Once set, the flag stays until the pan ends,
  // even if the pointer returns.
  if (std::abs(x - m->panStart.x) > 1 || std::abs(y - m->panStart.y) > 1) m->pan |= VIEW_MAPPING::kPanMoved;
  auto code = [](int pos) { return static_cast<std::uint32_t>(SB_THUMBPOSITION) | (static_cast<std::uint32_t>(pos & 0xFFFF) << 16); };
  if (x != m->panLast.x) {
    // The wanted position is the present one less the pointer's movement. With offset -30 and the
    // pointer going from 100 to 110 it is 100 - 110 + 30 = 20, so the content follows by 10
    // pixels.
    ViewHScroll(window, m, code(m->panLast.x - x - static_cast<int>(m->offsetX)), rect);
    m->panLast.x = x;
  }
  if (y != m->panLast.y) {
    ViewVScroll(window, m, code(m->panLast.y - y - static_cast<int>(m->offsetY)), rect);
    m->panLast.y = y;
  }
  return 1;
}

// Tells a drag from a plain click, so the flag is read before both are cleared.
bool ViewEndPan(WindowHandle, VIEW_MAPPING* m) {
  bool moved = (m->pan & VIEW_MAPPING::kPanMoved) != 0;
  m->pan &= ~(VIEW_MAPPING::kPanning | VIEW_MAPPING::kPanMoved);
  return moved;
}

void ViewCancelPan(VIEW_MAPPING* m) { m->pan &= ~(VIEW_MAPPING::kPanning | VIEW_MAPPING::kPanMoved); }

}  // namespace wcc
