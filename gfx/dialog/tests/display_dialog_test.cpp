/*
 * Drives the dialog through the headless toolkit and checks both what it shows and which options
 * it leaves behind. A test queues a function that acts as the user, then calls
 * selectDisplaySettings, which runs that function when the modal dialog opens. The fixture
 * rebuilds the window system, the options registry and the render device around each test, so
 * stored options do not carry over from one to the next.
 */
#include "gfx/dialog/display_dialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "gfx/device/render_device.h"
#include "gfx/system/display_options.h"
#include "platform/gpu/recording_device.h"
#include "platform/ui/headless.h"
#include "platform/window/window.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/controls.h"

namespace gfx::system {
namespace {

namespace ui = platform::ui;
namespace headless = platform::ui::headless;
namespace gpu = platform::gpu;

// Repeats the control ids, which are private to the dialog's source; a changed id there must be
// changed here as well.
enum { kOk = 1, kCancel = 2, kPostEffects = 1000, kWindow = 1001, kShift = 1002, kAdapter = 1003,
       kResolution = 1004, kAntialiasing = 1005, kShadows = 1010, kWater = 1011, kParticles = 1012 };

// Reads the lines of a box in order, so a comparison covers their sequence as well as their text.
std::vector<std::string> entries(ui::Widget dialog, int id) {
  ui::Widget box = ui::findChild(dialog, id);
  std::vector<std::string> out;
  for (int i = 0; i < ui::entryCount(box); ++i) out.push_back(ui::entryText(box, i));
  return out;
}

// Answers -99 for a missing option, a value that no test here stores, so that missing and 0 stay
// distinct.
std::int32_t option(const char* name) {
  std::int32_t value = -99;
  return vels::getIntOption("RHW", name, &value) ? value : -99;
}

// An adapter with four modes (one too low to offer), the options registry and
// the headless toolkit; Shift comes from SDL's modifier state.
class DisplayDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the first initVideo, so that SDL starts without a real display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(headless::start());
  }
  void SetUp() override {
    ASSERT_TRUE(platform::window::initVideo()) << platform::window::errorText();
    // Shift decides whether the dialog appears, so a modifier left over from elsewhere would
    // change the outcome.
    SDL_SetModState(KMOD_NONE);
    ASSERT_TRUE(wcc::InitWindowsSystem());
    headless::clearAnswers();
    ASSERT_TRUE(vels::createRegistry());
    auto adapter = std::make_unique<gpu::RecordingSystem>();
    // Deliberately out of order, since the dialog is expected to sort them. The 800 x 400 mode is
    // the one left out.
    adapter->modes = {{640, 480, 60, gpu::FMT_X8R8G8B8},
                      {1920, 1080, 60, gpu::FMT_X8R8G8B8},
                      {800, 400, 60, gpu::FMT_X8R8G8B8},
                      {1280, 720, 60, gpu::FMT_X8R8G8B8}};
    ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(std::move(adapter)));
    settings_.kind = kFullSettings;
  }
  void TearDown() override {
    // An answer still queued means that an expected dialog never opened.
    EXPECT_EQ(headless::pendingAnswers(), 0);
    // Undoes SetUp in reverse: the render device first, the video system last.
    RenderDevice::destroy();
    vels::destroyRegistry();
    wcc::ShutdownWindowsSystem();
    SDL_SetModState(KMOD_NONE);
    platform::window::shutdownVideo();
  }

  // The mode and window choice; "ShowShift" only when given (registering the
  // whole group would make it exist at 0).
  void storeOptions(const char* showShift) {
    vels::addOptionGroup("RHW");
    for (const char* name : {"XResolution", "YResolution", "BPP", "WindowMode"}) vels::addIntOption("RHW", name);
    vels::writeIntOption("RHW", "XResolution", 1280);
    vels::writeIntOption("RHW", "YResolution", 720);
    vels::writeIntOption("RHW", "BPP", 32);
    vels::writeIntOption("RHW", "WindowMode", 1);
    // Null leaves the option missing, which is a different case from storing 0.
    if (!showShift) return;
    vels::addIntOption("RHW", "ShowShift");
    vels::writeIntOption("RHW", "ShowShift", std::atoi(showShift));
  }

  DisplaySettings settings_{};
  // 320 x 200 is lower than the adapter mode that gets left out, and shows that extra modes are
  // listed regardless.
  const RenderSystemParams::Size extra_[2] = {{1600, 900}, {320, 200}};
};

// With an empty registry there is nothing to read, so the dialog must appear even though Shift is
// not held.
TEST_F(DisplayDialogTest, AFirstRunShowsTheModesAndOkWritesTheChoices) {
  headless::queueModal([](ui::Widget d) {
    EXPECT_EQ(ui::text(d), "Select target resolution");
    // Four adapter modes less 800 x 400, plus two extra ones, make five lines in rising order.
    EXPECT_EQ(entries(d, kResolution),
              (std::vector<std::string>{"320 x 200 @ 32 bpp", "640 x 480 @ 32 bpp", "1280 x 720 @ 32 bpp",
                                        "1600 x 900 @ 32 bpp", "1920 x 1080 @ 32 bpp"}));
    // No mode is stored, so the last and largest line is selected: index 4.
    EXPECT_EQ(ui::selection(ui::findChild(d, kResolution)), 4);
    EXPECT_EQ(entries(d, kAdapter), std::vector<std::string>{"Default"});
    EXPECT_EQ(ui::selection(ui::findChild(d, kAdapter)), 0);
    EXPECT_FALSE(ui::isEnabled(ui::findChild(d, kAdapter)));
    for (int id : {kShadows, kWater, kParticles, kPostEffects}) {
      EXPECT_EQ(entries(d, id), (std::vector<std::string>{"On", "Off"})) << id;
      EXPECT_EQ(ui::selection(ui::findChild(d, id)), 0) << id;
    }
    EXPECT_EQ(entries(d, kAntialiasing), (std::vector<std::string>{"4x", "2x", "None"}));
    // Missing options tick both boxes.
    EXPECT_TRUE(wcc::ButtonGetCheck(d, kWindow));
    EXPECT_TRUE(wcc::ButtonGetCheck(d, kShift));

    ui::userSelect(ui::findChild(d, kResolution), 2);
    // The box starts ticked, so one click clears it and WindowMode becomes 0.
    ui::userClick(ui::findChild(d, kWindow));
    ui::userSelect(ui::findChild(d, kShadows), 1);
    ui::userSelect(ui::findChild(d, kAntialiasing), 2);
    ui::userClick(ui::findChild(d, kOk));
  });
  ASSERT_TRUE(selectDisplaySettings(&settings_, extra_, 2));
  EXPECT_EQ(settings_.width, 1280u);
  EXPECT_EQ(settings_.height, 720u);
  EXPECT_EQ(settings_.bitsPerPixel, 32);
  EXPECT_EQ(settings_.windowed, 0);
  struct Written {
    const char* name;
    std::int32_t value;
  } written[] = {{"XResolution", 1280}, {"YResolution", 720},    {"BPP", 32},
                 {"WindowMode", 0},     {"ShowShift", 1},        {"ShadowsQuality", 1},
                 {"WaterQuality", 0},   {"ParticlesQuality", 0}, {"PostprocessQuality", 0},
                 {"AntialiasingQuality", 2}};
  for (const Written& w : written) EXPECT_EQ(option(w.name), w.value) << w.name;
}

// Goes through the combinations that matter: with ShowShift missing or 1 only a held Shift brings
// up the dialog, while 0 brings it up without Shift.
TEST_F(DisplayDialogTest, StoredOptionsSkipTheDialogUnlessShiftIsHeldOrAlwaysAsked) {
  struct Case {
    const char* showShift;  // null: not stored
    bool shiftHeld;
    bool dialog;
  } cases[] = {{nullptr, false, false}, {"1", false, false}, {"1", true, true},
               {nullptr, true, true},   {"0", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ShowShift " << (c.showShift ? c.showShift : "missing") << ", Shift "
                                    << c.shiftHeld);
    // Each case needs a fresh registry, or a ShowShift stored by an earlier case would still exist
    // in one that wants it missing.
    vels::destroyRegistry();
    ASSERT_TRUE(vels::createRegistry());
    storeOptions(c.showShift);
    SDL_SetModState(c.shiftHeld ? KMOD_LSHIFT : KMOD_NONE);
    bool shown = false;
    // An answer is queued only where a dialog is expected, so shown stays false in the other
    // cases.
    if (c.dialog) {
      headless::queueModal([&](ui::Widget d) {
        shown = true;
        // The stored mode is the one selected; the stored window choice is ticked.
        EXPECT_EQ(ui::selection(ui::findChild(d, kResolution)), 1);
        EXPECT_TRUE(wcc::ButtonGetCheck(d, kWindow));
        // The box is ticked for a missing option as well as for "1"; only "0" leaves it clear.
        EXPECT_EQ(wcc::ButtonGetCheck(d, kShift), !c.showShift || c.showShift[0] != '0');
        ui::userClick(ui::findChild(d, kCancel));
      });
    }
    bool answered = selectDisplaySettings(&settings_, nullptr, 0);
    EXPECT_EQ(shown, c.dialog);
    EXPECT_EQ(answered, !c.dialog) << "Cancel answers false";
    if (!c.dialog) {
      EXPECT_EQ(settings_.width, 1280u);
      EXPECT_EQ(settings_.windowed, 1);
    }
    EXPECT_EQ(headless::pendingAnswers(), 0);
  }
}

// Both ways of leaving without a resolution must answer false and store no width. The rounds share
// one registry, and the second still gets its dialog because the first stored no mode.
TEST_F(DisplayDialogTest, CancelOrNoSelectedResolutionWritesNoMode) {
  for (bool clearSelection : {false, true}) {
    headless::queueModal([&](ui::Widget d) {
      if (clearSelection) {
        // Selecting line -1 empties the box, so the OK that follows takes the path where accept
        // refuses.
        ui::select(ui::findChild(d, kResolution), -1);
        ui::userClick(ui::findChild(d, kOk));
      } else {
        ui::userClick(ui::findChild(d, kCancel));
      }
    });
    EXPECT_FALSE(selectDisplaySettings(&settings_, nullptr, 0)) << clearSelection;
    vels::OPTION_GROUP* group = vels::findOptionGroup("RHW");
    velsOPTION* width = group ? vels::findOption(group, "XResolution", false) : nullptr;
    // After Cancel the option may not exist at all; after the refused OK it may be registered but
    // must still carry the never-written flag. Either state passes.
    EXPECT_TRUE(!width || (width->flags & vels::kNeverWritten)) << clearSelection;
  }
}

}  // namespace
}  // namespace gfx::system
