#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "gfx/state/render_state_words.h"

namespace game {

// Darkens the whole screen by a value that moves each frame at the current
// lighting preset's rate: 1.0 is a clear screen. The scripts start it
// ("fadeIn") and reverse it ("fadeOut"); it rests at its clamp.
class ScreenFader : public cstl::Singleton<ScreenFader> {
 public:
  // The poly renderer's alpha blend: source alpha over inverse source alpha.
  static constexpr std::uint32_t kBlendWord = gfx::state_words::kBlendAlpha;

  // Mode 0 fades at the preset's game rate, mode 1 at its sign-in rate; any
  // other mode stays where it is.
  void fadeIn(std::int32_t newMode) {
    direction = -1.0f;
    mode = newMode;
  }
  void fadeOut() { direction = 1.0f; }

  void update(float step);
  // The overlay, drawn only for the fader's own mode and while it darkens.
  void render(std::int32_t layer);
  // The overlay's alpha, (1 - value) x 255 truncated.
  std::uint32_t overlayAlpha() const;

  float value = 1.0f;
  float direction = 0.0f;
  std::int32_t mode = 2;
};

}  // namespace game
