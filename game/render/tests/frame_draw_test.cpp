// The frame renderer drawing a lit, shadow-casting box on a ground plane
// on llvmpipe through SDL's offscreen driver: whole frames against stored
// reference images (with VEL_SAVE_FRAMES naming a folder, each frame is
// saved there too), the box's shadow on the ground and the forced blur
// against the CPU's reading of its program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/vels/options.h"
#include "game/render/frame_render.h"
#include "game/render/render_settings.h"
#include "game/render/tests/fake_frame_source.h"
#include "game/render/tests/frame_draw_fixture.h"
#include "gfx/device/render_device.h"
#include "gfx/tests/stb_decoder.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace orn {
namespace {

namespace gpu = platform::gpu;

using gpu::testing::Image;
using testing::FrameDrawTest;

// Between a frame and its stored reference, per colour channel.
constexpr int kReferenceTolerance = 3;

int channel(std::uint32_t argb, int shift) { return static_cast<int>(argb >> shift & 0xFF); }

int luminance(std::uint32_t argb) { return channel(argb, 16) + channel(argb, 8) + channel(argb, 0); }

TEST_F(FrameDrawTest, ALitBoxIn1280x1024LandsInsideTheViewWithBlackBarsAround) {
  ASSERT_NO_FATAL_FAILURE(start(1280, 1024));
  const platform::gpu::Viewport aspect = frame().rectangles().aspect;
  ASSERT_EQ(frame().rectangles().view.height, 720u);
  ASSERT_EQ(aspect.y, 128u);
  ASSERT_EQ(aspect.height, 768u);
  // Close enough that the ground reaches below and beside the view.
  setCamera(source_.cameras[0], {2.0f, 3.6f, -4.0f, 0}, {-0.2f, 0.3f, 0.4f, 0}, frame().getViewAspect());
  const Image image = draw();
  save(image, "frame_box_1280x1024");
  std::uint32_t bars = 0, lit = 0;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const bool inside = y >= aspect.y && y < aspect.y + aspect.height;
      const std::uint32_t rgb = image.at(x, y) & 0xFFFFFF;
      if (!inside) bars += rgb != 0;
      lit += inside && rgb != 0;
    }
  EXPECT_EQ(bars, 0u) << "the bars stay black";
  std::uint32_t lastRow = 0;
  for (std::uint32_t x = 0; x < image.width; ++x)
    lastRow += (image.at(x, aspect.y + aspect.height - 1) & 0xFFFFFF) != 0;
  EXPECT_EQ(lastRow, image.width) << "the ground reaches the view's last row";
  EXPECT_GT(lit, aspect.width * aspect.height / 2) << "the ground fills the view";
  EXPECT_TRUE(matchesReference(image, "frame_box_1280x1024", kReferenceTolerance));
}

TEST_F(FrameDrawTest, SplitScreenDrawsEachViewsCameraInItsHalfUnderOneGuiQuad) {
  struct Case {
    bool horizontal, postEffects;
    const char* name;
  };
  for (const Case& c : {Case{false, false, "frame_split_side_by_side"}, Case{true, false, "frame_split_stacked"},
                        Case{false, true, "frame_split_post_effects"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(start(320, 240, c.postEffects));
    // The effects' final compose then shows the scene as it is: no glow, a tint of 2 x 128 / 255.
    preset_.nearPlaneModificator = 0xFF808080;
    preset_.colorRangeMultiplicator = 1;
    source_.split = true;
    source_.horizontal = c.horizontal;
    // View 1 sees the box from the other side.
    setSplitCameras();
    gui_ = true;
    const Image image = draw();
    save(image, c.name);
    EXPECT_TRUE(matchesReference(image, c.name, kReferenceTolerance));
    // The GUI quad's colour across the middle of the whole frame.
    const platform::gpu::Viewport view = frame().rectangles().aspect;
    const std::uint32_t y = view.y + view.height / 2;
    for (std::uint32_t x : {view.width / 4 + 2, view.width / 2, view.width * 3 / 4 - 2})
      EXPECT_EQ(image.at(x, y) & 0xFFFFFF, kGuiColour & 0xFFFFFF) << x;
    stop();
  }
}

// Also under the preset's anisotropy, which every pixel sampler but the
// shadow map's comparison takes.
TEST_F(FrameDrawTest, TheBoxsShadowDarkensTheGround) {
  ASSERT_NO_FATAL_FAILURE(start(320, 240));
  const auto casters = source_.casters;
  struct Case {
    float anisotropy;
    const char* name;
  };
  for (const Case& c : {Case{0.0f, "frame_shadow"}, Case{4.0f, "frame_shadow_anisotropic"}}) {
    SCOPED_TRACE(c.name);
    preset_.anisotropyValue = c.anisotropy;
    source_.casters = casters;
    const Image shadowed = draw();
    save(shadowed, c.name);
    source_.casters.clear();
    const Image open = draw();
    std::uint32_t darker = 0, lighter = 0;
    for (std::size_t i = 0; i < open.pixels.size(); ++i) {
      const int d = luminance(open.pixels[i]) - luminance(shadowed.pixels[i]);
      darker += d > 30;
      lighter += d < -6;
    }
    EXPECT_GT(darker, 400u) << "the shadow covers ground";
    EXPECT_EQ(lighter, 0u) << "a shadow only darkens";
    EXPECT_TRUE(matchesReference(shadowed, c.name, kReferenceTolerance));
  }
}

TEST_F(FrameDrawTest, TheForcedBlurIsTheFullBlurProgramOverTheView) {
  ASSERT_NO_FATAL_FAILURE(start(320, 240));
  const Image sharp = draw();
  source_.forcedBlur = true;
  const Image blurred = draw();
  save(blurred, "frame_forced_blur");
  // The view fills the aspect viewport one to one at 320 x 240.
  const platform::gpu::Viewport v = frame().rectangles().aspect;
  ASSERT_EQ(v.height, frame().rectangles().view.height);
  const Image expected = fullBlurOf(sharp, v, FrameRender::kForcedBlurSize);
  std::uint32_t changed = 0, wrong = 0;
  for (std::uint32_t y = v.y + 1; y + 1 < v.y + v.height; ++y)
    for (std::uint32_t x = 1; x + 1 < v.width; ++x) {
      changed += sharp.at(x, y) != blurred.at(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(channel(blurred.at(x, y), shift) - channel(expected.at(x, y), shift)) > 2 && ++wrong <= 10)
          ADD_FAILURE() << x << ", " << y << std::hex << " got " << blurred.at(x, y) << " want "
                        << expected.at(x, y);
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(changed, 50u) << "the edges changed";
}

}  // namespace
}  // namespace orn
