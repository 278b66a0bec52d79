// Runs under xvfb-run: the resolution dialog on real GTK windows.
#include <gtest/gtest.h>

#include <memory>

#include "app/vels/options.h"
#include "gfx/device/render_device.h"
#include "gfx/dialog/display_dialog.h"
#include "platform/gpu/recording_device.h"
#include "platform/ui/ui.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/tests/layout_check.h"

namespace gfx::system {
namespace {

namespace gpu = platform::gpu;

// Opens the dialog on the real toolkit and has its controls checked while it is on screen. The two
// modes give the resolution box something to list.
TEST(DisplayDialogGui, EveryControlLaysOutInsideTheWindow) {
  ASSERT_TRUE(platform::ui::startGtk()) << "no display: run under xvfb-run";
  ASSERT_TRUE(wcc::InitWindowsSystem());
  ASSERT_TRUE(vels::createRegistry());
  auto adapter = std::make_unique<gpu::RecordingSystem>();
  adapter->modes = {{1920, 1080, 60, gpu::FMT_X8R8G8B8}, {1280, 720, 60, gpu::FMT_X8R8G8B8}};
  ASSERT_TRUE(cstl::Singleton<RenderDevice>::create(std::move(adapter)));
  {
    // Must exist before the call below, which returns only once the modal dialog has ended.
    layout_check::WhenShown check("Select target resolution");
    EXPECT_FALSE(runDisplayDialog(nullptr, 0));
    // Without this the test could pass with the layout never looked at.
    EXPECT_TRUE(check.checked());
  }
  RenderDevice::destroy();
  vels::destroyRegistry();
  wcc::ShutdownWindowsSystem();
}

}  // namespace
}  // namespace gfx::system
