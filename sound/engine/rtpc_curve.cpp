/*
 * Evaluates a control's curve and manages the run-time copy that can stand in for it. The copy is
 * two blocks, a Curve record and its points, each from its own pool; setCurve builds both before
 * it touches the old copy, and freeOverride returns both.
 */
#include "sound/engine/rtpc_curve.h"

#include <algorithm>
#include <new>

#include "core/mem/allocation.h"
#include "core/mem/block_kind.h"
#include "core/mem/code_address.h"
#include "sound/system.h"

namespace sound::engine {

DATACOMPILE_REGISTER(RTPCCurve);

namespace {
// The copy's record lives in the sound pool, its points in the default pool.
constexpr std::size_t kCurveAlign = 8;
constexpr std::size_t kPointAlign = 4;
}  // namespace

float RTPCCurve::evaluate(float x) const {
  const Curve* c = override ? override : curve;
  return c ? c->evaluateDecibels(x) : 0;
}

bool RTPCCurve::setCurve(const Curve& c) {
  const mem::PoolRef& soundPool = getMemoryPool();
  if (!soundPool) return false;
  mem::PoolRef defaultPool = mem::getSystemDefaultPool();
  CurvePoint* points = nullptr;
  // A curve without points allocates no array, and its copy keeps a null pointer.
  if (c.count > 0) {
    points = static_cast<CurvePoint*>(mem::allocateArray(mem::arrayBytes(c.count, sizeof(CurvePoint)), mem::kPool,
                                                         MEM_CALLER_ADDRESS(), defaultPool, kPointAlign));
    if (!points) return false;
    std::copy_n(c.points, c.count, points);
  }
  void* block = mem::allocate(sizeof(Curve), mem::kPool, MEM_CALLER_ADDRESS(), soundPool, kCurveAlign);
  if (!block) {
    // The record could not be had, so the points already copied are given back.
    if (points) mem::deallocate(points, defaultPool, MEM_CALLER_ADDRESS(), mem::kKindArray);
    return false;
  }
  // From here on nothing can fail, so the earlier override can go.
  freeOverride();
  override = new (block) Curve{c.count, points, c.linearValues};
  return true;
}

void RTPCCurve::freeOverride() {
  if (!override) return;
  // Points first, since their address is held in the record freed next.
  if (override->points) mem::deallocate(override->points, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS(), mem::kKindArray);
  mem::deallocate(override, getMemoryPool(), MEM_CALLER_ADDRESS(), mem::kKindObject);
  override = nullptr;
}

}  // namespace sound::engine
