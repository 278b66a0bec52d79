#include <cstring>

#include "gui/swf/charaster.h"

// A movie's timeline: the frame counter in its slice of an instance block.
// Frames are compared unsigned, so every negative frame but the current-frame
// marker lands on the last frame; the counter thus always indexes the frame
// array, which the advance and the draw use without a check.
namespace swf {

namespace {

std::uint32_t clampFrame(std::uint32_t frame, std::uint32_t count) { return frame >= count ? count - 1 : frame; }

}  // namespace

void Movie::advance(std::byte* data, float dt) {
  MovieSlice& s = slice(data);
  if (s.playing) {
    const std::int32_t direction = s.endFrame < s.startFrame ? -1 : 1;
    s.elapsed += dt;
    // Strictly greater: a frame shows for a whole duration, the end frame too.
    while (s.elapsed > s.frameDuration) {
      s.currentFrame += direction;
      // A duration below the precision of the time would never use it up.
      const float left = s.elapsed - s.frameDuration;
      s.elapsed = left < s.elapsed ? left : 0.0f;
      if ((s.currentFrame - static_cast<std::int32_t>(s.endFrame)) * direction > 0) {
        if (s.loop) {
          s.currentFrame = static_cast<std::int32_t>(s.startFrame);
        } else {
          s.currentFrame = static_cast<std::int32_t>(s.endFrame);
          s.playing = 0;
          break;
        }
      }
    }
  }
  for (RenderChar* e = frames[s.currentFrame].displayList; e; e = e->next)
    if (Movie* nested = e->character->asMovie()) nested->advance(data, dt);
}

std::uint32_t Movie::playRange(std::byte* data, std::int32_t start, std::int32_t end, bool loop) {
  MovieSlice& s = slice(data);
  if (start == kCurrentFrame) start = s.currentFrame;
  if (end == kCurrentFrame) end = s.currentFrame;
  s.startFrame = clampFrame(static_cast<std::uint32_t>(start), frameCount);
  s.endFrame = clampFrame(static_cast<std::uint32_t>(end), frameCount);
  s.currentFrame = static_cast<std::int32_t>(s.startFrame);
  s.playing = s.startFrame != s.endFrame || loop;
  s.loop = loop;
  s.elapsed = 0;
  return ++playCounter;
}

void Movie::playAll(std::byte* data, std::int32_t current, bool loop) {
  MovieSlice& s = slice(data);
  s.startFrame = 0;
  s.endFrame = lastFrame();
  s.currentFrame = static_cast<std::int32_t>(clampFrame(static_cast<std::uint32_t>(current), frameCount));
  s.playing = frameCount > 1 || loop;
  s.loop = loop;
  s.elapsed = 0;
  ++playCounter;
}

std::uint32_t Movie::playFrom(std::byte* data, std::int32_t start, std::int32_t end, std::int32_t current,
                              bool loop) {
  MovieSlice& s = slice(data);
  s.startFrame = clampFrame(static_cast<std::uint32_t>(start), frameCount);
  s.endFrame = clampFrame(static_cast<std::uint32_t>(end), frameCount);
  s.currentFrame = static_cast<std::int32_t>(clampFrame(static_cast<std::uint32_t>(current), frameCount));
  s.playing = s.startFrame != s.endFrame || loop;
  s.loop = loop;
  s.elapsed = 0;
  return ++playCounter;
}

void Movie::stop(std::byte* data) { slice(data).playing = 0; }

std::int32_t Movie::getDirection(std::byte* data) const {
  const MovieSlice& s = slice(data);
  if (!s.playing) return 0;
  return s.endFrame < s.startFrame ? -1 : 1;
}

void Movie::setCurrentFrame(std::byte* data, std::int32_t frame) {
  slice(data).currentFrame = static_cast<std::int32_t>(clampFrame(static_cast<std::uint32_t>(frame), frameCount));
}

std::int32_t Movie::findLabel(const char* label) const {
  if (!label) return -1;
  for (std::uint32_t f = 0; f < frameCount; ++f)
    if (frames[f].label && std::strcmp(frames[f].label, label) == 0) return static_cast<std::int32_t>(f);
  return -1;
}

}  // namespace swf
