// The pictogram's names and colours, a refused picture and the scripts'
// notice after a device reset, on the recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"
#include "game/render/pictogram.h"
#include "gfx/device/render_device.h"
#include "gfx/tests/recording_render_device.h"
#include "platform/gpu/recording_device.h"

namespace {

using game::Pictogram;

// Runs each test with a pictogram on the recording device. The workspace is a member because the
// pictogram works on it from create to destroy, and the pictogram goes before the device that its
// targets come from.
class PictogramTest : public gfx::testing::RecordingRenderDeviceTest {
 protected:
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(Pictogram::create(&workspace));
  }
  void TearDown() override {
    Pictogram::destroy();
    RecordingRenderDeviceTest::TearDown();
  }
  static Pictogram& pictogram() { return *Pictogram::get(); }
  game::PictureWorkspace workspace;
};

TEST_F(PictogramTest, FileNamesBecomeTexturePathsAndALongNameKeepsTheOldOnes) {
  ASSERT_TRUE(pictogram().setFileNames("car", "car_upper", "menu_car"));
  EXPECT_STREQ(pictogram().carTextureName, "Textures/car.tex");
  EXPECT_STREQ(pictogram().upperTextureName, "Textures/car_upper.tex");
  EXPECT_STREQ(pictogram().pictureName, "Textures/menu_car.tex");
  // The limit counts the bare name, without the folder and the extension that are put around it.
  const std::string longest(Pictogram::kMaxName, 'n');
  ASSERT_TRUE(pictogram().setFileNames(longest.c_str(), "u", "p"));
  EXPECT_EQ(std::string(pictogram().carTextureName), "Textures/" + longest + ".tex");
  const std::string tooLong(Pictogram::kMaxName + 1, 'n');
  // The last name is the one that is too long, so the first two would already be changed if they
  // were stored as they were checked. The old set must stay whole, and a null name is refused the
  // same way.
  EXPECT_FALSE(pictogram().setFileNames("a", "b", tooLong.c_str()));
  EXPECT_FALSE(pictogram().setFileNames(nullptr, "b", "c"));
  EXPECT_STREQ(pictogram().upperTextureName, "Textures/u.tex");
  EXPECT_STREQ(pictogram().pictureName, "Textures/p.tex");
}

TEST_F(PictogramTest, LayerColoursComeFromHueSaturationAndLightnessWithAlphaZero) {
  pictogram().setLayerColor(0, 0.0f, 1.0f, 0.5f);
  // Hue is a fraction of a full turn, so 1/3 is green. With full saturation and lightness 0.25 the
  // strongest channel is 2 * 0.25 = 0.5 and the others are 0.
  pictogram().setLayerColor(3, 1.0f / 3.0f, 1.0f, 0.25f);
  // There are four layers, 0 to 3, so this index is out of range and must change none of them.
  pictogram().setLayerColor(4, 0.5f, 1.0f, 0.5f);
  const float want[4][4] = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0.5f, 0, 0}};
  for (int l = 0; l < 4; ++l)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(pictogram().layerColors[l][c], want[l][c], 1e-6f) << l << " " << c;
}

TEST_F(PictogramTest, ATargetThatCannotBeMadeLeavesNoPictureAndTheListAlone) {
  // Fails the work at two different calls, since each leaves different things to undo.
  for (const char* failing : {"createRenderTarget", "createTexture"}) {
    SCOPED_TRACE(failing);
    fake().script(failing, platform::gpu::ERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(pictogram().colorize());
    EXPECT_TRUE(pictogram().pictures().empty());
    EXPECT_EQ(workspace.colourTarget, nullptr);
    // The counter feeds the generated picture names, so a failed attempt must not use up a number.
    EXPECT_EQ(workspace.pictureCounter, 0);
    // Anything made before the failing call has to be given back, or the count of live resources
    // would have grown.
    EXPECT_EQ(fake().liveResources(), live_);
  }
}

// Hears what the event hub passes on.
class DeviceEvents : public orn::GameEventHandler {
 public:
  void onDeviceRestored() override { ++restored; }
  void onDeviceLost() override { ++lost; }
  int restored = 0, lost = 0;
};

TEST_F(PictogramTest, AResetAfterALostDeviceTellsTheScriptsThroughTheHub) {
  net::rpc::Manager manager{4, 16384};
  std::vector<std::uint8_t> storage(16384);
  // The group works in the storage it is given, so the vector is declared first and outlives it.
  // The hub joins the group by name, which requires the group to be registered before.
  net::rpc::groups::DeferredDirectCall toLua{4, storage.data(), 16384};
  ASSERT_TRUE(manager.registerGroup("toLua", &toLua));
  ASSERT_TRUE(orn::GameEventManager::create());
  ASSERT_TRUE(orn::GameEventManager::get()->joinGroup("toLua"));
  DeviceEvents events;
  orn::GameEventManager::get()->addHandler(&events);

  fake().provokeContextLoss();
  // The device notices the loss and recovers while presenting, which may take more than one frame.
  // The notice is a deferred call that waits in the group until dispatchPending delivers it. The
  // limit of three turns a missing notice into a failed check instead of an endless loop.
  for (int i = 0; i < 3 && events.restored == 0; ++i) {
    gfx::system::RenderDevice::get()->present();
    toLua.dispatchPending();
  }
  EXPECT_EQ(events.restored, 1);
  EXPECT_EQ(events.lost, 0) << "a lost device alone says nothing";

  // Undone in reverse: the handler, the group and the manager are all locals, so the hub has to
  // let go of them before they end.
  orn::GameEventManager::get()->removeHandler(&events);
  orn::GameEventManager::get()->leaveGroup();
  orn::GameEventManager::destroy();
  manager.unregisterGroup("toLua");
}

}  // namespace
