// The screen fader's movement at the current preset's rates.
#include <gtest/gtest.h>

#include <vector>

#include "game/render/screen_fader.h"
#include "game/tests/render_settings_fixture.h"

namespace {

using game::ScreenFader;

class ScreenFaderTest : public rstest::RenderSettingsTest {
 protected:
  void SetUp() override {
    RenderSettingsTest::SetUp();
    ASSERT_TRUE(ScreenFader::create());
  }
  void TearDown() override {
    // The fader goes before the settings, the reverse of the order in SetUp.
    ScreenFader::destroy();
    RenderSettingsTest::TearDown();
  }
  static ScreenFader& fader() { return *ScreenFader::get(); }
  // A member and not a local, so that the record the slot points at outlives the test body and
  // each case.
  game::RenderSettingsEIData preset_ = rstest::preset(1);
};

TEST_F(ScreenFaderTest, StartsClearInModeTwo) {
  // A value of 1 is fully clear and gives overlay alpha 0; lower values darken the screen.
  EXPECT_EQ(fader().value, 1.0f);
  EXPECT_EQ(fader().direction, 0.0f);
  EXPECT_EQ(fader().mode, 2);
  EXPECT_EQ(fader().overlayAlpha(), 0u);
  fader().fadeIn(1);
  // The sign gives the movement of the value: -1 lowers it towards dark, 1 raises it towards
  // clear.
  EXPECT_EQ(fader().direction, -1.0f);
  fader().fadeOut();
  EXPECT_EQ(fader().direction, 1.0f);
  EXPECT_EQ(fader().mode, 1) << "fadeOut keeps the mode";
}

TEST_F(ScreenFaderTest, FadesAtTheModesRateAndRestsAtItsClamp) {
  enum Op { kIn0, kIn1, kIn5, kOut };
  struct Case {
    const char* name;
    bool withPreset;
    std::vector<Op> ops;  // each followed by `frames` steps of 0.1 s
    int frames;
    float value;
    std::uint32_t alpha;
  };
  // A step moves the value by velocity times 0.1 s: mode 0 at velocity 2 goes 1, 0.8, 0.6, and
  // mode 1 at velocity 1 reaches 0.7 in three steps. The alpha is (1 - value) * 255 cut to an
  // integer, so 0.7 gives 76 from 76.5, and 0.6 gives 101 because float rounding falls just short
  // of 102.
  const Case cases[] = {
      {"fadeIn 0 darkens at fadeGameVelocity, alpha truncated", true, {kIn0}, 2, 0.6f, 101},
      {"fadeIn 0 rests at fadeGameMinValue 0.2", true, {kIn0}, 10, 0.2f, 204},
      {"fadeIn 1 at the sign-in rate and minimum", true, {kIn1}, 3, 0.7f, 76},
      {"fadeIn 1 rests at fadeSignInMinValue", true, {kIn1}, 10, 0.5f, 127},
      {"fadeIn 5 does not move", true, {kIn5}, 10, 1.0f, 0},
      {"fadeOut clears again and stops at 1", true, {kIn0, kOut}, 10, 1.0f, 0},
      {"without a preset nothing moves", false, {kIn0}, 10, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fader, so each begins by putting back the clear starting state.
    fader().value = 1.0f;
    fader().direction = 0.0f;
    fader().mode = 2;
    // The preset stays loaded from case to case; importing it again would put the same record into
    // a second slot.
    if (c.withPreset && !settings().currentPreset()) {
      ASSERT_TRUE(take(&preset_));
    }
    if (!c.withPreset) settings().OnRelease(&preset_);
    for (Op op : c.ops) {
      if (op == kIn0) fader().fadeIn(0);
      if (op == kIn1) fader().fadeIn(1);
      if (op == kIn5) fader().fadeIn(5);
      if (op == kOut) fader().fadeOut();
      for (int i = 0; i < c.frames; ++i) fader().update(0.1f);
    }
    EXPECT_NEAR(fader().value, c.value, 1e-5f);
    EXPECT_EQ(fader().overlayAlpha(), c.alpha);
  }
}

}  // namespace
