/*
 * Measures what share of a rectangle, or of a whole frame, passes the depth test, using two device
 * queries in turn. Tests and frame queries both go through advance, which makes the other query
 * current; they then end the current query and read the previous one, so a result lags one
 * measurement behind. The sample count given to advance is the divisor of that later fraction.
 * Both paths share the same two queries, so mixing them on one object makes one answer with the
 * other's measurement.
 */
#include "gfx/effects/occlusion_query.h"

#include <algorithm>
#include <cmath>

#include "core/log/log_sink.h"
#include "gfx/device/render_device.h"
#include "gfx/effects/billboard.h"
#include "gfx/material/material.h"
#include "gfx/rhw/render_target.h"
#include "gfx/scene/camera.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {
// Depth tested less-or-equal with writes, black, and a blend that keeps the
// target's colour: the test shape only counts.
constexpr std::uint32_t kTestDepth = 0x0103;
constexpr std::uint32_t kTestColor = 0xFF000000;
constexpr std::uint32_t kKeepTarget = 0x00400201;
constexpr float kMinArea = 0.0001f;

gpu::Device* device() { return system::RenderDevice::currentDevice(); }

rhw::RenderTarget* boundTarget() {
  return system::RenderDevice::exists() ? system::RenderDevice::get()->getBoundTarget(0) : nullptr;
}
}  // namespace

std::uint32_t samplesOfMultisample(std::uint32_t multisample) {
  return multisample == 1 ? 2 : multisample == 2 ? 4 : 1;
}

namespace win32 {

OcclusionQuery::OcclusionQuery() { onDeviceReset(); }

OcclusionQuery::~OcclusionQuery() { onDeviceLost(); }

void OcclusionQuery::begin(std::uint32_t count) {
  referenceCount = count;
  if (gpu::Device* d = device(); d && query) d->issueQuery(query, gpu::ISSUE_BEGIN);
}

void OcclusionQuery::end() {
  gpu::Device* d = device();
  if (!d || !query) {
    // Marked invalid so that a later read gives 0 instead of an answer left from an earlier issue.
    invalid = 1;
    return;
  }
  d->issueQuery(query, gpu::ISSUE_END);
  invalid = 0;
}

float OcclusionQuery::getVisibleFraction() {
  gpu::Device* d = device();
  // A zero referenceCount, as a frame query without a bound target passes, also leaves here and so
  // never reaches the division.
  if (invalid || !query || !d || referenceCount == 0) return 0.0f;
  std::uint32_t samples = 0;
  // One waiting read: the answer belongs to a frame already drawn.
  if (d->getQueryData(query, &samples, sizeof samples, gpu::kGetDataWait | gpu::kGetDataFlush) != gpu::OK)
    return 0.0f;
  // This can exceed 1 when the rasterised edges cover more samples than the projected area
  // predicted, so the callers clamp it.
  return static_cast<float>(samples) / static_cast<float>(referenceCount);
}

int OcclusionQuery::onDeviceLost() {
  if (gpu::Device* d = device(); d && query) d->release(query);
  query = {};
  return 0;
}

int OcclusionQuery::onDeviceReset() {
  gpu::Device* d = device();
  if (d && d->createQuery(gpu::QUERYTYPE_OCCLUSION, &query) != gpu::OK) query = {};
  return 0;
}

}  // namespace win32

OcclusionQuery::OcclusionQuery() {
  queries[0] = new win32::OcclusionQuery;
  queries[1] = new win32::OcclusionQuery;
  billboard = new Billboard;
  if (Material* m = billboard->material) {
    if (tex::DefaultTextures::exists()) m->setTextureByName("polyTexture", tex::DefaultTextures::get()->white);
    m->setPassState(0, Material::kDepthWord, kTestDepth);
    m->setPassState(0, Material::kBlendWord, kKeepTarget);
  }
  billboard->setColor(kTestColor);
}

OcclusionQuery::~OcclusionQuery() {
  delete billboard;
  delete queries[0];
  delete queries[1];
}

// From the initial state previous stays 0 and current becomes 1. Query 0 has not been ended yet
// and is still invalid, which is why the first answer is 0.
void OcclusionQuery::advance(std::uint32_t referenceCount) {
  previous = current;
  current = (current + 1) % 2;
  queries[current]->begin(referenceCount);
}

void OcclusionQuery::beginFrameQuery() {
  rhw::RenderTarget* target = boundTarget();
  std::uint32_t count = target ? target->width * target->height * samplesOfMultisample(target->multisample) : 0;
  advance(count);
  frameQueryOpen = true;
}

float OcclusionQuery::endFrameQuery() {
  queries[current]->end();
  frameQueryOpen = false;
  return std::clamp(queries[previous]->getVisibleFraction(), 0.0f, 1.0f);
}

float OcclusionQuery::testVisibility(const Camera& camera, const math::Vector4& position, float width,
                                     float height) {
  // Refused before advance runs, so the open query stays current and endFrameQuery ends the one
  // that was begun.
  if (frameQueryOpen) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "A visibility test inside an open frame query is refused");
    return 0.0f;
  }
  rhw::RenderTarget* target = boundTarget();
  if (target) {
    const float(&m)[4][4] = camera.cameraToWorld.m;
    float rw = width * 0.5f, uh = height * 0.5f;
    auto corner = [&](float s) {
      return math::Vector4{position.x + s * (m[1][0] * uh + m[0][0] * rw),
                           position.y + s * (m[1][1] * uh + m[0][1] * rw),
                           position.z + s * (m[1][2] * uh + m[0][2] * rw), 0.0f};
    };
    math::Vector4 a = camera.projectToScreen(corner(-1.0f), target->width, target->height);
    math::Vector4 b = camera.projectToScreen(corner(1.0f), target->width, target->height);
    // Two opposite corners give the area in pixels: (24, 40) and (40, 24) make 16 * 16 = 256.
    float area = (a.y - b.y) * (b.x - a.x);
    // A position or size that is no finite number (loaded data may hold one) covers no pixel.
    auto count = std::isfinite(area) ? static_cast<std::int64_t>(std::clamp(area, -1.0f, 4e9f)) : 0;
    // The conversion cut off the fraction, so an area below one pixel, such as 0.9, has a count of
    // 0 and is not measured.
    if (count > 0 && area >= kMinArea && a.z >= 0.0f && b.z >= 0.0f) {
      // The cap at a quarter of the 32-bit range keeps the product with up to four samples a pixel
      // from overflowing.
      advance(static_cast<std::uint32_t>(std::min<std::int64_t>(count, UINT32_MAX / 4)) *
              samplesOfMultisample(target->multisample));
      billboard->init(position, width, height);
      billboard->draw(camera);
      queries[current]->end();
      return std::clamp(queries[previous]->getVisibleFraction(), 0.0f, 1.0f);
    }
  }
  // Nothing was measured, so both stored answers are dropped; the next accepted test returns 0
  // instead of a result from before the gap.
  queries[0]->invalidate();
  queries[1]->invalidate();
  return 0.0f;
}

}  // namespace gfx
