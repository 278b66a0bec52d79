// Which segments of an owner's events one step of its time crosses.
#include <algorithm>
#include <cmath>

#include "anim/event/event.h"
#include "anim/event/fired_events.h"

namespace anim {

namespace {

constexpr float kE = EventOwner::kTolerance;
// Loops one step may pass: a list of hits holds few, and a step of more loops
// is a speed no clip is played at.
constexpr int kMaxWindows = 64;

// x wrapped into [0, len).
float wrap(float x, float len) { return x < 0 ? len - std::fmod(-x, len) : std::fmod(x, len); }

struct Step {
  float lo, hi, len;
};

// Offset of the hit for [g, h] on a range of length len, or a negative value
// when the segment is not raised.
float hitOnce(const Step& s, float g, float h) {
  float l = std::clamp(s.lo, 0.0f, s.len);
  float m = std::clamp(s.hi, 0.0f, s.len);
  bool raised = (g < m && h >= l) || (g == m && h >= l && std::fabs(m - s.len) < kE);
  if (!raised) return -1;
  return g >= l ? g - l : 0;
}

void raiseLooping(FiredEvents& fired, const Event& e, const Step& s, float g, float h) {
  float top = std::floor(s.lo / s.len + 1) * s.len;
  float bottom = top - s.len;
  for (int windows = 0; s.hi > bottom && windows < kMaxWindows; ++windows) {
    float u = std::clamp(s.lo, bottom, top);
    float v = std::clamp(s.hi, bottom, top);
    float uw = wrap(u, s.len);
    float vw = wrap(v, s.len);
    // A window the step covers up to its end wraps to 0 there; it still
    // reaches the end of the range, in every window and not only the first.
    if (uw > vw || (uw == vw && v == top)) vw += s.len;
    bool raised = (vw > g && h >= uw) || (vw == g && h >= uw && std::fabs(vw - s.len) < kE);
    if (raised) fired.push(&e, g >= uw ? bottom + g - s.lo : 0);
    // Far from 0 a window may be too short to move the float at all.
    if (top + s.len == top) break;
    top += s.len;
    bottom = top - s.len;
  }
}

}  // namespace

void EventOwner::raiseEvents(FiredEvents& fired, float start, float end, float time, float step,
                             std::uint32_t flags) const {
  if (step == 0 || !events_) return;
  if (step < 0) flags ^= kBackwards;
  Step s{};
  if (flags & kBackwards) {
    s.lo = time;
    s.hi = time + step;
  } else {
    s.lo = time - step;
    s.hi = time;
  }
  s.len = end - start;
  bool loop = (flags & kLoop) != 0;
  // A looping range of no length has no windows to cut the step into.
  if (loop && !(s.len > 0)) return;
  for (std::uint32_t i = 0; i < events_->count(); ++i) {
    const Event& e = *events_->event(i);
    for (std::uint32_t k = 0; k < e.segmentCount; ++k) {
      float g = e.segments[k].start - start;
      float h = e.segments[k].end - start;
      if (g > s.len || h < 0) continue;
      g = std::max(g, 0.0f);
      h = std::min(h, s.len);
      if (loop) {
        raiseLooping(fired, e, s, g, h);
      } else {
        float offset = hitOnce(s, g, h);
        if (offset >= 0) fired.push(&e, offset);
      }
    }
  }
}

void EventOwner::raiseEndEvents(FiredEvents& fired, std::uint32_t flags) const {
  raiseEvents(fired, 0, 1, (flags & kBackwards) ? 0.0f : 1.0f, kE, flags);
}

void EventOwner::raiseWholeSpanEvents(FiredEvents& fired) const {
  if (!events_) return;
  for (std::uint32_t i = 0; i < events_->count(); ++i) {
    const Event& e = *events_->event(i);
    for (std::uint32_t k = 0; k < e.segmentCount; ++k) {
      if (std::fabs(e.segments[k].start) < kE && std::fabs(e.segments[k].end - 1) < kE) {
        fired.push(&e, 0);
        break;
      }
    }
  }
}

void EventOwner::raiseStartEventsOnce(FiredEvents& fired) {
  if (flags_ & kStartRaised) return;
  flags_ |= kStartRaised;
  raiseEvents(fired, 0, 1, 0, kE, 0);
}

}  // namespace anim
