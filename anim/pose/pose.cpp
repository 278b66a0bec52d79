/*
 * Lays out poses in a single block and does the arithmetic that combines them. Blending first
 * settles what is missing: a value marked in one input is taken from the other, and one marked in
 * both stays marked. Where both are present, the mode gives a target and the weight moves the
 * first input towards it. The output may be the first input of a blend or the input of a mask, as
 * the executor does to save a stack slot, so inputs are read before they are overwritten.
 */
#include "anim/pose/pose.h"

#include "anim/pose/lanes.h"
#include "datacompile/block/block.h"

namespace anim {

namespace {

constexpr std::uint32_t kAlign = 16;

// One marked component is enough to make the whole vector count as missing; w is not looked at.
bool vectorMissing(const math::Vector4& v) { return isMarked(&v.x) || isMarked(&v.y) || isMarked(&v.z); }

// The target of a mode for a translation-like vector; false for an unknown mode.
bool vectorTarget(std::uint32_t mode, const math::Vector4& a, const math::Vector4& b, math::Vector4& target) {
  switch (mode) {
    case kBlend: target = b; return true;
    case kAdd: target = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; return true;
    case kSubtract: target = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; return true;
    default: return false;
  }
}

// Weight 0 gives a and weight 1 the target; weights outside that range extrapolate, as nothing
// clamps them.
math::Vector4 towards(const math::Vector4& a, const math::Vector4& target, float w) {
  return {a.x + (target.x - a.x) * w, a.y + (target.y - a.y) * w, a.z + (target.z - a.z) * w,
          a.w + (target.w - a.w) * w};
}

// The target of a mode for a bone; false for an unknown mode.
bool boneTarget(std::uint32_t mode, const BoneTransform& a, const BoneTransform& b, __m128& t, __m128& s,
                __m128& r) {
  switch (mode) {
    case kBlend:
      t = lanes::load(b.translation), s = lanes::load(b.scale), r = lanes::load(b.rotation);
      return true;
    // Translations add, while scales and rotations multiply; the order a times b matters for the
    // rotation.
    case kAdd:
      t = _mm_add_ps(lanes::load(a.translation), lanes::load(b.translation));
      s = _mm_mul_ps(lanes::load(b.scale), lanes::load(a.scale));
      r = lanes::load(quaternionProduct(a.rotation, b.rotation));
      return true;
    case kSubtract:
      t = _mm_sub_ps(lanes::load(a.translation), lanes::load(b.translation));
      s = _mm_div_ps(lanes::load(a.scale), lanes::load(b.scale));
      // For unit rotations the conjugate is the inverse, so kAdd with the same b at full weight
      // leads back to a, up to rounding.
      r = lanes::load(quaternionProduct(a.rotation, quaternionConjugate(b.rotation)));
      return true;
    default:
      return false;
  }
}

void blendBone(std::uint32_t mode, float w, BoneTransform& out, const BoneTransform& a, const BoneTransform& b) {
  __m128 t, s, r;
  // An unknown mode leaves the output bone as it was, which is a when the blend runs in place.
  if (!boneTarget(mode, a, b, t, s, r)) return;
  // All of a is loaded before the first store, because out and a may be the same bone.
  const __m128 at = lanes::load(a.translation), as = lanes::load(a.scale), ar = lanes::load(a.rotation);
  lanes::store(out.translation, lanes::lerp(at, t, w));
  lanes::store(out.scale, lanes::lerp(as, s, w));
  lanes::store(out.rotation, lanes::nlerp(ar, r, w));
}

void blendRoot(const BlendRecord& record, Pose& out, const Pose& a, const Pose& b) {
  const RootRecord& ap = *a.rootPosition();
  const RootRecord& bp = *b.rootPosition();
  // The first word decides for the whole root: when it is marked, position and delta both come
  // from the other pose.
  if (isMarked(&ap.translation.x)) {
    *out.rootPosition() = bp;
    *out.rootDelta() = *b.rootDelta();
    return;
  }
  if (isMarked(&bp.translation.x)) {
    *out.rootPosition() = ap;
    *out.rootDelta() = *a.rootDelta();
    return;
  }
  // Copies, not references, since o may be the translation of a.
  const math::Vector4 av = ap.translation, bv = bp.translation;
  math::Vector4& o = out.rootPosition()->translation;
  bool aMissing = vectorMissing(av), bMissing = vectorMissing(bv);
  if (aMissing && bMissing) {
    mark(&o.x), mark(&o.y), mark(&o.z);
  } else if (aMissing) {
    o = bv;
  } else if (bMissing) {
    o = av;
  } else {
    math::Vector4 target;
    if (vectorTarget(record.mode, av, bv, target)) o = towards(av, target, record.weight);
  }
  // When both roots are present the delta translation comes from b alone, whatever the weight and
  // mode.
  out.rootDelta()->translation = b.rootDelta()->translation;
}

// Bit 10 is bit 2 of byte 1. The count is tested first, so bits is not read when the index lies
// past it.
bool bitSet(const MaskRecord& r, std::uint32_t i) { return i < r.bitCount && ((r.bits[i / 8] >> (i % 8)) & 1); }

}  // namespace

math::Quaternion quaternionProduct(const math::Quaternion& p, const math::Quaternion& q) {
  return {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z, p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x};
}

math::Quaternion quaternionConjugate(const math::Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

Pose::Pose(std::uint32_t boneCount, std::uint32_t channelCount) : boneCount_(boneCount), channelCount_(channelCount) {
  // byteSize() reads the two counts, which the initialiser list has already set.
  block_ = datacompile::allocBlockAligned(kAlign, byteSize());
  if (block_) setBuffer(block_);
}

Pose::~Pose() {
  if (block_) datacompile::freeBlockAligned(block_);
}

std::uint32_t Pose::byteSize(std::uint32_t boneCount, std::uint32_t channelCount) {
  std::uint32_t size = boneCount * sizeof(BoneTransform) + 2 * sizeof(RootRecord) + channelCount * sizeof(float);
  // Rounds up to whole 16-byte units, so that poses placed one after another stay aligned: 2 bones
  // and 3 channels need 96 + 96 + 12 = 204 bytes and take 208.
  return (size + kAlign - 1) / kAlign * kAlign;
}

void Pose::setBuffer(void* memory) {
  auto* at = static_cast<BoneTransform*>(memory);
  bones_ = at;
  // Both root records follow the last bone, so boneCount_ must be right before this runs; a later
  // change of counts needs a new setBuffer.
  rootPosition_ = at + boneCount_;
  rootDelta_ = rootPosition_ + 1;
  channels_ = reinterpret_cast<float*>(rootDelta_ + 1);
}

void Pose::fillNotAnimated() {
  // Only the first word of each value is written; the rest keeps its old bytes and must not be
  // read as data.
  for (std::uint32_t i = 0; i < boneCount_; ++i) mark(&bones_[i]);
  for (std::uint32_t j = 0; j < channelCount_; ++j) mark(&channels_[j]);
  mark(rootPosition_);
  mark(rootDelta_);
}

void Pose::copyMasked(const MaskRecord& record, Pose& out, const Pose& in) {
  if (&out != &in) {
    std::memmove(out.bones_, in.bones_, out.boneCount_ * sizeof(BoneTransform));
    std::memmove(out.channels_, in.channels_, out.channelCount_ * sizeof(float));
  }
  // A root index of -1 exempts the root records from the mask; the executor gives its stack poses
  // that index.
  if (in.rootIndex_ != -1 && !bitSet(record, static_cast<std::uint32_t>(in.rootIndex_))) {
    mark(out.rootDelta_);
    mark(out.rootPosition_);
  }
  for (std::uint32_t i = 0; i < out.boneCount_; ++i)
    if (!bitSet(record, i)) mark(&out.bones_[i]);
  for (std::uint32_t j = 0; j < out.channelCount_; ++j)
    if (!bitSet(record, out.boneCount_ + j)) mark(&out.channels_[j]);
}

void Pose::blend(const BlendRecord& record, Pose& out, const Pose& a, const Pose& b) {
  const float w = record.weight;
  for (std::uint32_t i = 0; i < out.boneCount_; ++i) {
    const BoneTransform& ab = a.bones_[i];
    const BoneTransform& bb = b.bones_[i];
    bool am = isMarked(&ab), bm = isMarked(&bb);
    if (am && bm)
      mark(&out.bones_[i]);
    else if (am)
      out.bones_[i] = bb;
    else if (bm)
      out.bones_[i] = ab;
    else
      blendBone(record.mode, w, out.bones_[i], ab, bb);
  }
  for (std::uint32_t j = 0; j < out.channelCount_; ++j) {
    // Taken by value because o may be the same float as the one in a.
    const float av = a.channels_[j], bv = b.channels_[j];
    bool am = isMarked(&av), bm = isMarked(&bv);
    float& o = out.channels_[j];
    if (am && bm) {
      mark(&o);
    } else if (am) {
      o = bv;
    } else if (bm) {
      o = av;
    } else {
      float target;
      switch (record.mode) {
        case kBlend: target = bv; break;
        case kAdd: target = av + bv; break;
        case kSubtract: target = av - bv; break;
        // Goes on to the next channel, leaving this one as it was.
        default: continue;
      }
      // With av 2, bv 3 and weight 0.5, kBlend gives 2.5, kAdd aims at 5 and gives 3.5, and
      // kSubtract aims at -1 and gives 0.5.
      o = av + (target - av) * w;
    }
  }
  blendRoot(record, out, a, b);
}

}  // namespace anim
