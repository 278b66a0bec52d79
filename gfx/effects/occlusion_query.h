#pragma once

#include <cstdint>

#include "gfx/device/device_lost_resource.h"
#include "math/types/vector4.h"
#include "platform/gpu/device.h"

namespace gfx {

class Billboard;
struct Camera;

// One hardware measurement of the samples that pass the depth test, as a
// fraction of the samples the caller expects.
class IOcclusionQuery {
 public:
  virtual ~IOcclusionQuery() = default;
  virtual void begin(std::uint32_t referenceCount) = 0;
  virtual void end() = 0;
  virtual void invalidate() = 0;
  // Waits for the answer: callers read a query issued a frame earlier.
  virtual float getVisibleFraction() = 0;
};

namespace win32 {

// A samples-passed query of the device, given up while the device is lost.
class OcclusionQuery : public IOcclusionQuery, public IDeviceLostResource {
 public:
  OcclusionQuery();
  ~OcclusionQuery() override;

  void begin(std::uint32_t count) override;
  void end() override;
  void invalidate() override { invalid = 1; }
  float getVisibleFraction() override;
  int onDeviceLost() override;
  int onDeviceReset() override;

  platform::gpu::QueryHandle query;
  std::uint32_t referenceCount = 0;
  std::uint8_t invalid = 1;
};

}  // namespace win32

// Two alternating queries over an invisible test billboard: each test answers
// what the test before it measured, so the frame never waits for the GPU.
// GL counts one samples query at a time: a test inside an open frame query is
// refused.
class OcclusionQuery {
 public:
  OcclusionQuery();
  virtual ~OcclusionQuery();
  OcclusionQuery(const OcclusionQuery&) = delete;
  OcclusionQuery& operator=(const OcclusionQuery&) = delete;

  // Measures everything drawn until endFrameQuery against the bound target.
  void beginFrameQuery();
  // The fraction measured by the frame query before, 0..1.
  float endFrameQuery();
  // The visible fraction, 0..1, of the rectangle tested one call earlier.
  float testVisibility(const Camera& camera, const math::Vector4& position, float width, float height);

  IOcclusionQuery* queries[2] = {};
  std::uint32_t current = 0;
  std::uint32_t previous = 0;
  Billboard* billboard = nullptr;
  bool frameQueryOpen = false;

 private:
  void advance(std::uint32_t referenceCount);
};

// The samples per pixel of a target's multisample setting (0 none, 1 two, 2 four).
std::uint32_t samplesOfMultisample(std::uint32_t multisample);

}  // namespace gfx
