#pragma once

// One frame of an environment drawn through the render buckets the way the
// level draws it: every object's items into the two layers' lists, then an
// opaque and a blended pass over both; the back buffer read back.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/environment/environment.h"
#include "game/environment/environment_object.h"
#include "gfx/device/render_device.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/tests/render_device_fixture.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace envtest {

inline platform::gpu::testing::Image drawEnvironmentFrame(gfx::RenderBuckets& buckets, game::Environment& environment,
                                                          const gfx::Camera& camera, std::uint32_t size,
                                                          std::uint32_t clear = 0xFF000000) {
  buckets.clearLists();
  game::EnvironmentBuckets lists;
  for (std::uint32_t group : {0u, 1u}) {
    lists.groups[group][0] = buckets.getOpaqueList(group);
    lists.groups[group][1] = buckets.getBlendedList(group);
  }
  environment.render(lists, camera, camera.position, 0.016f);
  gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
  rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
  rd.clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, clear, 1.0f, 0);
  buckets.resetQueue(0, 0);
  for (std::uint32_t flags : {gfx::RenderBuckets::kOpaquePass, gfx::RenderBuckets::kBlendedPass}) {
    EXPECT_NE(buckets.beginPass(0, 0, flags, camera), nullptr);
    for (std::uint32_t layer : {0u, 1u})
      buckets.addList(0, 0,
                      flags == gfx::RenderBuckets::kOpaquePass ? buckets.getOpaqueList(layer)
                                                               : buckets.getBlendedList(layer),
                      nullptr);
    buckets.endPass(0, 0);
  }
  rd.endScene(0);
  platform::gpu::testing::Image frame = gfx::testing::readBackBuffer(size, size);
  rd.present();
  return frame;
}

}  // namespace envtest
