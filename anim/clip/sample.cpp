/*
 * Evaluates a clip at the record's time and writes bones, float channels, root position and root
 * delta into a pose. The uniform path turns the time into one pair of key indices and a fraction
 * that serve the whole clip, then decodes each track through a function picked by its flags; the
 * keyed path searches each curve for its own neighbouring keys. Both find the source of a pose
 * slot through sourceOf and mark slots that have none. For root motion both hand a position
 * function to rootMotion, which compares the root now with the root one step earlier.
 */
#include "anim/clip/sample.h"

#include <emmintrin.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "anim/clip/clip.h"
#include "anim/clip/clip_keyed.h"
#include "anim/pose/lanes.h"
#include "anim/pose/pose.h"

namespace anim {

namespace {

// Key times no further apart than this count as equal, which keeps them out of divisions and of
// the cycle's fmod.
constexpr float kKeyTolerance = 1e-6f;

// The two keys around a time and the way from the first to the second. The keys are equal on an
// exact key and beyond the ends.
struct KeyPair {
  std::uint32_t key0;
  std::uint32_t key1;
  float fraction;
};

// Times outside the keys clamp to the first or last one. At rate 30 with 31 keys, t = 0.55 gives x
// = 16.5, hence keys 16 and 17 and fraction 0.5.
KeyPair lookUp(const ClipUniform& clip, float t) {
  float x = clip.rate * t;
  // Written as a negation so that NaN also lands on key 0; casting a negative or NaN float to
  // unsigned below would be undefined.
  if (!(x > 0) || clip.keyCount == 0) return {0, 0, 0};
  std::uint32_t last = clip.keyCount - 1;
  // Stops x before the last key, so that ceil(x) cannot pass it. A clip of one key always ends
  // here or above.
  if (!(x < static_cast<float>(last))) return {last, last, 0};
  float low = std::floor(x);
  return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(std::ceil(x)), x - low};
}

float readFloat(const ClipDataByte* block, std::size_t at) {
  float f;
  // The blocks are plain bytes, so memcpy reads the float without asking for alignment or breaking
  // the aliasing rules.
  std::memcpy(&f, reinterpret_cast<const std::uint8_t*>(block) + at, sizeof f);
  return f;
}

math::Vector4 lerp(const math::Vector4& a, const math::Vector4& b, float f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
}

// Key i of a component that stores `keys` keys (one when constant).
std::uint32_t keyOf(std::uint32_t i, bool constant, std::uint16_t keys) {
  // Without the test for 0 keys, keys - 1u would wrap to the largest index.
  if (constant || keys == 0) return 0;
  // A track with fewer keys than the clip holds its last one: with 5 keys stored, key 9 reads key
  // 4.
  return i < keys ? i : keys - 1u;
}

const std::uint8_t* bytesOf(const ClipDataByte* block) { return reinterpret_cast<const std::uint8_t*>(block); }

// A packed vector: minimum xyz, range xyz, then a word a key (qx in bits 20
// to 29, qy 10 to 19, qz 0 to 9); constant, the minimum alone.
__m128 packedVector(const std::uint8_t* block, std::uint32_t key, bool constant) {
  __m128 min = lanes::loadVector3(block);
  if (constant) return min;
  __m128 range = lanes::loadVector3(block + 12);
  std::uint32_t w;
  std::memcpy(&w, block + 24 + 4 * std::size_t{key}, sizeof w);
  // _mm_set_epi32 takes the highest lane first, so qx ends up in lane 0, matching x of the minimum
  // and range.
  const __m128i q = _mm_set_epi32(0, static_cast<int>(w & 1023), static_cast<int>((w >> 10) & 1023),
                                  static_cast<int>((w >> 20) & 1023));
  // Steps are 1/1024 of the range: minimum -1, range 2 and q = 512 give 0. The largest q, 1023,
  // stays one step short of minimum + range.
  return _mm_add_ps(min, _mm_mul_ps(_mm_mul_ps(range, _mm_cvtepi32_ps(q)), _mm_set1_ps(1.0f / 1024.0f)));
}

// Byte i is component i: bit 7 the sign, the low seven bits v a magnitude of
// 2 (v / 128)^2; the four then normalised.
__m128 packedRotation(const std::uint8_t* block, std::uint32_t key) {
  std::uint32_t word;
  std::memcpy(&word, block + 4 * std::size_t{key}, sizeof word);
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zeros twice widens the four bytes to four 32-bit lanes, byte 0 in lane 0.
  const __m128i b = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
  const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(b, _mm_set1_epi32(0x7F))), _mm_set1_ps(1.0f / 128.0f));
  const __m128 magnitude = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), v), v);
  // Moves bit 7 to bit 31, the sign bit of a float, for the XOR below. Byte 0xC0 has v = 64, so
  // its magnitude is 2 * 0.5 * 0.5 = 0.5 and its value -0.5.
  const __m128i sign = _mm_slli_epi32(_mm_and_si128(b, _mm_set1_epi32(0x80)), 24);
  return lanes::normalize4(_mm_xor_ps(magnitude, _mm_castsi128_ps(sign)));
}

// The decoders of one track's flags, chosen once for the track: Flags is its
// flag byte without the bits no decoder reads.
template <std::uint8_t Flags>
struct TrackDecoder {
  // These are bools named like the masks of ClipUniform. Being compile-time constants, they let
  // the functions below drop the branches their flags rule out.
  static constexpr bool kQuantised = (Flags & ClipUniform::kQuantised) != 0;
  static constexpr bool kUniformScale = (Flags & ClipUniform::kUniformScale) != 0;
  static constexpr bool kConstantScale = (Flags & ClipUniform::kConstantScale) != 0;
  static constexpr bool kConstantRotation = (Flags & ClipUniform::kConstantRotation) != 0;
  static constexpr bool kConstantTranslation = (Flags & ClipUniform::kConstantTranslation) != 0;

  static __m128 translation(const ClipUniform::Entry& e, std::uint32_t key) {
    const std::uint32_t k = keyOf(key, kConstantTranslation, e.keys);
    // A constant packed block ends after its 12-byte minimum, so packedVector must be told; it
    // would otherwise read a range and a word that are not there.
    if constexpr (kQuantised) return packedVector(bytesOf(e.translation), k, kConstantTranslation);
    return lanes::loadVector3(bytesOf(e.translation) + 12 * std::size_t{k});
  }

  static __m128 rotation(const ClipUniform::Entry& e, std::uint32_t key) {
    // Key 0 is all a constant rotation needs, as its block has the same form as a single key,
    // packed or plain.
    const std::uint32_t k = keyOf(key, kConstantRotation, e.keys);
    if constexpr (kQuantised) return packedRotation(bytesOf(e.rotation), k);
    return lanes::loadVector4(bytesOf(e.rotation) + 16 * std::size_t{k});
  }

  static __m128 scale(const ClipUniform::Entry& e, std::uint32_t key) {
    const std::uint32_t k = keyOf(key, kConstantScale, e.keys);
    const std::uint8_t* block = bytesOf(e.scale);
    if constexpr (!kUniformScale) {
      if constexpr (kQuantised) return packedVector(block, k, kConstantScale);
      return lanes::loadVector3(block + 12 * std::size_t{k});
    }
    // A constant uniform scale is one plain float even in a quantised track, so it must not reach
    // the packed form below.
    if constexpr (!kQuantised || kConstantScale) return _mm_set1_ps(readFloat(e.scale, 4 * std::size_t{k}));
    // Packed uniform scale is a base float, a range float and then a byte per key. Base 1, range
    // 0.5 and byte 128 give 1 + 0.5 * 128 / 256 = 1.25.
    const std::uint8_t b = block[8 + k];
    return _mm_set1_ps(readFloat(e.scale, 0) + readFloat(e.scale, 4) * static_cast<float>(b) * (1.0f / 256.0f));
  }

  // The pair is the clip's; each component clamps it to its own keys through keyOf. A constant
  // component decodes the same value twice, and interpolating leaves it as it is.
  static void sample(const ClipUniform::Entry& e, const KeyPair& k, BoneTransform& out) {
    lanes::store(out.scale, lanes::lerp(scale(e, k.key0), scale(e, k.key1), k.fraction));
    lanes::store(out.translation, lanes::lerp(translation(e, k.key0), translation(e, k.key1), k.fraction));
    lanes::store(out.rotation, lanes::nlerp(rotation(e, k.key0), rotation(e, k.key1), k.fraction));
  }
};

using TrackSampler = void (*)(const ClipUniform::Entry&, const KeyPair&, BoneTransform&);

// kSharedConstants is left out because it only says who frees the blocks, not how they are read.
constexpr std::uint8_t kDecodedFlags = ClipUniform::kQuantised | ClipUniform::kUniformScale |
                                       ClipUniform::kConstantScale | ClipUniform::kConstantRotation |
                                       ClipUniform::kConstantTranslation;
// The table index relies on these flags being adjacent bits; a decoded flag elsewhere would need
// another way to index.
constexpr unsigned kFlagShift = 3;  // the decoded flags are bits 3 to 7

template <std::size_t... I>
constexpr std::array<TrackSampler, sizeof...(I)> trackSamplers(std::index_sequence<I...>) {
  return {&TrackDecoder<static_cast<std::uint8_t>(I << kFlagShift)>::sample...};
}
// 0xF8 >> 3 is 31, so the table has 32 entries and any masked flag byte finds one.
constexpr auto kTrackSamplers = trackSamplers(std::make_index_sequence<(kDecodedFlags >> kFlagShift) + 1>{});

void sampleUniformBone(const ClipUniform::Entry& e, const KeyPair& k, BoneTransform& out) {
  // Flags 0x4C mask to 0x48 and pick entry 9, the sampler for quantised tracks with constant
  // rotation.
  kTrackSamplers[(e.flags & kDecodedFlags) >> kFlagShift](e, k, out);
}

// The clip track or channel that drives pose slot i, or -1.
std::int32_t sourceOf(const NodeMapping* mapping, std::uint32_t slot, std::uint32_t i, std::uint32_t limit) {
  std::int32_t k = static_cast<std::int32_t>(i);
  // The table is read by slot, not by i, because channel entries follow the bone entries.
  if (mapping) k = mapping->table[slot];
  // A mapped index past the clip's own count is treated like -1, so a mapping may name tracks this
  // clip lacks.
  return k >= 0 && static_cast<std::uint32_t>(k) < limit ? k : -1;
}

// Root motion from a clip's root position function root(x).
template <typename RootAt>
void rootMotion(const SampleRecord& r, Pose& pose, const RootAt& rootAt, const math::Vector4& span, bool negate) {
  const float duration = r.clip->duration;
  // The step can be negative, in which case the earlier time may lie past the end instead of
  // before the start.
  const float prev = r.time - r.step;
  math::Vector4 now = rootAt(r.time);
  math::Vector4 before;
  if (prev >= 0 && prev <= duration) {
    before = rootAt(prev);
  } else if (!(duration > 0)) {
    before = now;  // a clip without length has no loop to carry the motion over
  } else {
    // The step crossed the loop point, so the travel of a whole pass is carried over. With
    // duration 2, time 0.25, step 0.5 and a root moving one unit a second, prev is -0.25 and wraps
    // to 1.75; before becomes 1.75 - 2 = -0.25 and the delta 0.5.
    float loops = std::trunc(r.step / duration) + 1;
    math::Vector4 d{span.x * loops, span.y * loops, span.z * loops, span.w * loops};
    if (negate && r.step < 0) d = {-d.x, -d.y, -d.z, -d.w};
    // fmod keeps the sign of prev, so a negative remainder needs one duration added to fall inside
    // the clip.
    math::Vector4 wrapped = rootAt(std::fmod(prev, duration) + (prev >= 0 ? 0 : duration));
    before = {wrapped.x - d.x, wrapped.y - d.y, wrapped.z - d.z, wrapped.w - d.w};
  }
  pose.setRootIndex(r.clip->rootIndex);
  pose.rootPosition()->translation = now;
  pose.rootDelta()->translation = {now.x - before.x, now.y - before.y, now.z - before.z, now.w - before.w};
}

// Clears both values so that the pose keeps no root motion from earlier use; the root index is
// left alone.
void noRootMotion(Pose& pose) {
  pose.rootPosition()->translation = {0, 0, 0, 0};
  pose.rootDelta()->translation = {0, 0, 0, 0};
}

// Scalars are widened to a vector with the value in x, so one set of functions evaluates both
// sorts of curve.
math::Vector4 valueOf(const KeyCurve::Keys& keys, std::uint32_t i, bool vector) {
  if (vector) {
    const float* v = keys.vectors[i].value;
    return {v[0], v[1], v[2], v[3]};
  }
  return {keys.scalars[i].value, 0, 0, 0};
}
float timeOf(const KeyCurve::Keys& keys, std::uint32_t i, bool vector) {
  return vector ? keys.vectors[i].time : keys.scalars[i].time;
}

// The value between keys a and b at t, or a's value when their times meet.
math::Vector4 between(const KeyCurve::Keys& keys, std::uint32_t a, std::uint32_t b, float t, bool vector, bool rotation) {
  float ta = timeOf(keys, a, vector), tb = timeOf(keys, b, vector);
  math::Vector4 va = valueOf(keys, a, vector);
  // Dividing by so small a difference would blow up the fraction.
  if (std::fabs(tb - ta) <= kKeyTolerance) return va;
  math::Vector4 vb = valueOf(keys, b, vector);
  // Not clamped, which is what makes extrapolation work: keys at 1 and 2 with values 10 and 20
  // give f = 2 and the value 30 at t = 3.
  float f = (t - ta) / (tb - ta);
  if (!rotation) return lerp(va, vb, f);
  math::Quaternion qa{va.x, va.y, va.z, va.w}, qb{vb.x, vb.y, vb.z, vb.w}, q;
  math::Quaternion::nlerp(q, qa, qb, f);
  // Puts the scalar part back into x, the order in which the keys store a rotation.
  return {q.w, q.x, q.y, q.z};
}

// Times between the first and last key go straight to the search; others go through the curve's
// behaviour, which either yields the value or asks for t to be wrapped first.
math::Vector4 evaluate(const KeyCurve& curve, float t, bool vector, bool rotation) {
  const KeyCurve::Keys* keys = curve.keys;
  if (!keys || keys->count == 0 || (vector ? !keys->vectors : !keys->scalars)) {
    // A rotation without keys is the identity, scalar part first; all zeros would be no rotation.
    if (rotation) return {1, 0, 0, 0};
    return {0, 0, 0, 0};
  }
  const std::uint32_t n = keys->count;
  const float first = timeOf(*keys, 0, vector), last = timeOf(*keys, n - 1, vector);
  auto outside = [&](std::uint32_t behaviour, std::uint32_t end, std::uint32_t a, std::uint32_t b,
                     bool* wrap) -> math::Vector4 {
    *wrap = false;
    // A single key cannot be extrapolated and is held instead. The test also keeps the index n - 2
    // from being used when it has wrapped.
    if (behaviour == KeyCurve::kExtrapolate && n > 1) return between(*keys, a, b, t, vector, rotation);
    if (behaviour == KeyCurve::kCycle && last - first > kKeyTolerance) {
      *wrap = true;
      // Only a placeholder: with wrap set, the callers below ignore the value and go on to the
      // search.
      return {};
    }
    // Holding, and also a cycle whose keys span no time.
    return valueOf(*keys, end, vector);
  };
  bool wrap = false;
  if (t <= first) {
    math::Vector4 v = outside(curve.before, 0, 0, 1, &wrap);
    if (!wrap) return v;
  } else if (t >= last) {
    // The end itself counts as outside, so a cycling curve at exactly the last time wraps to the
    // first key's value.
    math::Vector4 v = outside(curve.after, n - 1, n - 2, n - 1, &wrap);
    if (!wrap) return v;
  }
  // With keys from 1 to 3, t = 3.5 becomes 1 + 0.5 = 1.5, and t = 0.5 has the remainder -0.5 and
  // becomes 3 - 0.5 = 2.5.
  if (wrap) t = std::fmod(t - first, last - first) + (t - first >= 0 ? first : last);
  std::uint32_t k = 0;
  while (k < n && timeOf(*keys, k, vector) < t) ++k;
  // A wrapped t can land on the first key's time, and then there is no key k - 1 to start from.
  if (k == 0) return valueOf(*keys, 0, vector);
  if (k == n) return valueOf(*keys, n - 1, vector);
  return between(*keys, k - 1, k, t, vector, rotation);
}

// The pose may have more slots than the record samples; marking them keeps old values from passing
// as animated.
void markRest(const SampleRecord& r, Pose& pose) {
  for (std::uint32_t i = r.boneCount; i < pose.boneCount(); ++i) mark(pose.bone(i));
  for (std::uint32_t j = r.channelCount; j < pose.channelCount(); ++j) mark(pose.channel(j));
}

}  // namespace

math::Vector4 evaluateVectorCurve(const KeyCurve& curve, float t, bool rotation) {
  return evaluate(curve, t, true, rotation);
}

float evaluateScalarCurve(const KeyCurve& curve, float t) { return evaluate(curve, t, false, false).x; }

void sampleUniformClip(const SampleRecord& r, Pose& pose) {
  // The cast is unchecked: the caller must pick this function by the clip's kind.
  const auto& clip = static_cast<const ClipUniform&>(*r.clip);
  const KeyPair k = lookUp(clip, r.time);
  for (std::uint32_t i = 0; i < r.boneCount; ++i) {
    std::int32_t source = sourceOf(r.mapping, i, i, clip.boneCount);
    if (source < 0)
      mark(pose.bone(i));
    else
      sampleUniformBone(clip.tracks[source], k, *pose.bone(i));
  }
  for (std::uint32_t j = 0; j < r.channelCount; ++j) {
    // The mapping's own bone count, not the record's, says where its channels begin: with 60
    // mapped bones and 40 sampled, channel 2 reads entry 62.
    std::uint32_t slot = (r.mapping ? r.mapping->boneCount : r.boneCount) + j;
    std::int32_t source = sourceOf(r.mapping, slot, j, clip.channelCount);
    const ClipDataByte* data = source < 0 ? nullptr : clip.channels[source].data;
    if (!data) {
      mark(pose.channel(j));
      continue;
    }
    // Channel data holds a value for each of the clip's keys, so unlike track keys these need no
    // clamping.
    float a = readFloat(data, 4 * std::size_t{k.key0}), b = readFloat(data, 4 * std::size_t{k.key1});
    *pose.channel(j) = a + (b - a) * k.fraction;
  }
  markRest(r, pose);
  // keyCount must not be 0 below, where keyCount - 1 selects the last root key.
  if (!clip.rootKeys || clip.keyCount == 0) return noRootMotion(pose);
  auto rootKey = [&](std::uint32_t i) {
    std::size_t at = 16 * std::size_t{i};
    return math::Vector4{readFloat(clip.rootKeys, at), readFloat(clip.rootKeys, at + 4),
                         readFloat(clip.rootKeys, at + 8), readFloat(clip.rootKeys, at + 12)};
  };
  auto rootAt = [&](float x) {
    KeyPair p = lookUp(clip, x);
    return lerp(rootKey(p.key0), rootKey(p.key1), p.fraction);
  };
  math::Vector4 first = rootKey(0), last = rootKey(clip.keyCount - 1);
  // The difference between last and first key is the travel of one whole pass, which rootMotion
  // adds when a step crosses the loop point.
  rootMotion(r, pose, rootAt, {last.x - first.x, last.y - first.y, last.z - first.z, last.w - first.w}, true);
}

void sampleKeyedClip(const SampleRecord& r, Pose& pose) {
  const auto& clip = static_cast<const ClipKeyed&>(*r.clip);
  for (std::uint32_t i = 0; i < r.boneCount; ++i) {
    std::int32_t source = sourceOf(r.mapping, i, i, clip.boneCount);
    BoneTransform* bone = pose.bone(i);
    if (source < 0) {
      mark(bone);
      continue;
    }
    const ClipKeyed::BoneCurves& c = clip.boneCurves[source];
    // A curve without keys, for which evaluation gives zero translation or the identity rotation.
    static const KeyCurve kNone{};
    bone->translation = evaluateVectorCurve(c.translation ? *c.translation : kNone, r.time, false);
    math::Vector4 q = evaluateVectorCurve(c.rotation ? *c.rotation : kNone, r.time, true);
    bone->rotation = {q.x, q.y, q.z, q.w};
    // Scale cannot use kNone, whose zeros would collapse the bone, so a missing curve means a
    // scale of one.
    bone->scale = c.scale ? evaluateVectorCurve(*c.scale, r.time, false) : math::Vector4{1, 1, 1, 1};
  }
  for (std::uint32_t j = 0; j < r.channelCount; ++j) {
    std::uint32_t slot = (r.mapping ? r.mapping->boneCount : r.boneCount) + j;
    std::int32_t source = sourceOf(r.mapping, slot, j, clip.channelCount);
    const KeyCurve* curve = source < 0 ? nullptr : clip.channelCurves[source].curve;
    if (!curve)
      mark(pose.channel(j));
    else
      *pose.channel(j) = evaluateScalarCurve(*curve, r.time);
  }
  markRest(r, pose);
  const KeyCurve* root = clip.rootCurve;
  // The first and last keys are read directly below, so everything evaluate would otherwise check
  // is checked here.
  if (!root || !root->keys || root->keys->count == 0 || !root->keys->vectors) return noRootMotion(pose);
  const KeyCurve::Keys& keys = *root->keys;
  math::Vector4 first = valueOf(keys, 0, true), last = valueOf(keys, keys.count - 1, true);
  auto rootAt = [&](float x) { return evaluateVectorCurve(*root, x, false); };
  rootMotion(r, pose, rootAt, {last.x - first.x, last.y - first.y, last.z - first.z, last.w - first.w}, false);
}

}  // namespace anim
