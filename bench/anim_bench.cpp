// 100 poses of 60 bones, each three samples, two blends and a mask through the
// pose operation queue and its executor, beside a plain loop doing the same
// samples, lerps, nlerps and mask over the same key arrays. Then the pose step
// onto 100 tables of 60 scene nodes, beside glm composing the same bones into
// a plain array of matrices.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "anim/pose/execute.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"
#include "gfx/scene/scene_node.h"
#include "math/types/quaternion.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"

namespace {

constexpr std::uint32_t kBones = 60;
// Thirty keys span 29 intervals, which is why source() writes rate 29 for a duration of 1 and
// plainLoop multiplies time by 29. Change these together.
constexpr std::uint32_t kKeys = 30;
constexpr int kPoses = 100;

// Deterministic, so the clip text and the plain arrays draw on the same numbers. Clip 1, bone 2,
// key 3 gives sin(1.6 + lane). Lanes 0 to 2 serve translation, 3 to 6 rotation.
float keyValue(std::uint32_t clip, std::uint32_t bone, std::uint32_t key, int lane) {
  return std::sin(0.1f * static_cast<float>(clip * 7 + bone * 3 + key) + static_cast<float>(lane));
}

// Three clips of every bone animated in translation and rotation.
std::string source(bool quantised) {
  std::ostringstream s;
  s << "bones";
  for (std::uint32_t b = 0; b < kBones; ++b) s << " b" << b;
  s << "\n";
  for (std::uint32_t c = 0; c < 3; ++c) {
    s << "clip c" << c << "\n duration 1\n rate 29\n keys " << kKeys << "\n" << (quantised ? " quantised\n" : "");
    for (std::uint32_t b = 0; b < kBones; ++b) {
      s << " translation b" << b;
      for (std::uint32_t k = 0; k < kKeys; ++k)
        for (int l = 0; l < 3; ++l) s << " " << keyValue(c, b, k, l);
      s << "\n rotation b" << b;
      for (std::uint32_t k = 0; k < kKeys; ++k) {
        float q[4], n = 0;
        for (int l = 0; l < 4; ++l) {
          q[l] = keyValue(c, b, k, l + 3);
          n += q[l] * q[l];
        }
        // Divides by the length so that the four values written form a unit quaternion.
        for (float v : q) s << " " << v / std::sqrt(n);
      }
      s << "\n";
    }
    s << "end\n";
  }
  return s.str();
}

std::unique_ptr<animclip::BuiltClipSet> build(bool quantised) {
  animclip::ClipSetSource src;
  std::string error;
  animclip::parseClipSource(source(quantised), &src, &error);
  return animclip::buildClipSet(src, &error);
}

const std::uint8_t* everyOtherBone() {
  static std::uint8_t bits[(kBones + 7) / 8];
  // One bit per bone, lowest bit first: bone 10 sets bit 2 of byte 1. Sixty bones fill 8 bytes.
  // The array is static, so the pointer stays valid, and a second call only sets the same bits
  // again.
  for (std::uint32_t i = 0; i < kBones; i += 2) bits[i / 8] |= static_cast<std::uint8_t>(1 << (i % 8));
  return bits;
}

void queueAndExecutor(benchmark::State& state, bool quantised) {
  // Has to outlive the loop, because s and the clips pushed to the queue are reached through it.
  auto set = build(quantised);
  const anim::ClipSet& s = *set->set();
  anim::OperationQueue queue(2048);
  std::vector<std::unique_ptr<anim::Pose>> poses;
  for (int i = 0; i < kPoses; ++i) poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
  std::vector<std::uint8_t> scratch(3 * anim::Pose::byteSize(kBones, 0) + 16);
  const std::uint8_t* mask = everyOtherBone();
  float time = 0;
  for (auto _ : state) {
    for (auto& pose : poses) {
      // Time moves on for each pose, so poses sample different points between keys. It passes 1
      // after 73 steps, and fmod brings it back into the clip.
      time += 0.0137f;
      float t = std::fmod(time, 1.0f);
      // The queue is reused; without this, each pose would also carry the operations of those
      // before it.
      queue.clear();
      // The order matters: the first blend follows two samples and the second follows the third,
      // matching plainLoop, which goes from clip 0 towards clip 1 by 0.3 and then towards clip 2
      // by 0.6.
      queue.pushSample(s.entries[0].clip, nullptr, t, 0.0137f);
      queue.pushSample(s.entries[1].clip, nullptr, t, 0.0137f);
      queue.pushBlend(0.3f, anim::kBlend);
      queue.pushSample(s.entries[2].clip, nullptr, t, 0.0137f);
      queue.pushBlend(0.6f, anim::kBlend);
      queue.pushMask(mask, kBones);
      anim::executeOperations(*pose, queue, scratch.data(), scratch.size());
    }
    // Makes the result count as used, so the compiler cannot discard the work being timed.
    benchmark::DoNotOptimize(poses.back()->bone(1)->translation.x);
  }
}

// The peer: the same work over plain key arrays.
void plainLoop(benchmark::State& state) {
  std::vector<float> t(3 * kBones * kKeys * 3), r(3 * kBones * kKeys * 4);
  for (std::uint32_t c = 0; c < 3; ++c)
    for (std::uint32_t b = 0; b < kBones; ++b)
      for (std::uint32_t k = 0; k < kKeys; ++k) {
        // Keys of one bone lie next to each other, then bones, then clips. Clip 1, bone 2, key 3
        // is key number (60 + 2) * 30 + 3 = 1863, so its translation starts at float 5589.
        for (int l = 0; l < 3; ++l) t[((c * kBones + b) * kKeys + k) * 3 + l] = keyValue(c, b, k, l);
        for (int l = 0; l < 4; ++l) r[((c * kBones + b) * kKeys + k) * 4 + l] = keyValue(c, b, k, l + 3);
      }
  struct Bone {
    math::Vector4 t;
    math::Quaternion r;
  };
  std::vector<Bone> out(kPoses * kBones);
  const std::uint8_t* mask = everyOtherBone();
  float time = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPoses; ++p) {
      time += 0.0137f;
      float x = std::fmod(time, 1.0f) * 29.0f;
      auto k0 = static_cast<std::uint32_t>(x);
      // Time 0.5 gives x = 14.5: keys 14 and 15 with f = 0.5. At the last key k1 stays on k0,
      // which keeps the read inside this bone's keys.
      std::uint32_t k1 = k0 + 1 < kKeys ? k0 + 1 : k0;
      float f = x - static_cast<float>(k0);
      for (std::uint32_t b = 0; b < kBones; ++b) {
        Bone s[3];
        for (std::uint32_t c = 0; c < 3; ++c) {
          const float* ta = &t[((c * kBones + b) * kKeys + k0) * 3];
          const float* tb = &t[((c * kBones + b) * kKeys + k1) * 3];
          s[c].t = {ta[0] + (tb[0] - ta[0]) * f, ta[1] + (tb[1] - ta[1]) * f, ta[2] + (tb[2] - ta[2]) * f, 0};
          const float* ra = &r[((c * kBones + b) * kKeys + k0) * 4];
          const float* rb = &r[((c * kBones + b) * kKeys + k1) * 4];
          math::Quaternion::nlerp(s[c].r, {ra[0], ra[1], ra[2], ra[3]}, {rb[0], rb[1], rb[2], rb[3]}, f);
        }
        Bone& o = out[p * kBones + b];
        const float w[2] = {0.3f, 0.6f};
        o = s[0];
        // Blends in sequence, so later weights shrink earlier shares: a translation ends up as
        // 0.28 of clip 0, 0.12 of clip 1 and 0.6 of clip 2.
        for (int i = 0; i < 2; ++i) {
          const Bone& n = s[i + 1];
          o.t = {o.t.x + (n.t.x - o.t.x) * w[i], o.t.y + (n.t.y - o.t.y) * w[i], o.t.z + (n.t.z - o.t.z) * w[i], 0};
          math::Quaternion::nlerp(o.r, o.r, n.r, w[i]);
        }
        // Bones whose mask bit is clear, the odd ones, get this constant in x; their other
        // components keep the blended values.
        if (!((mask[b / 8] >> (b % 8)) & 1)) o.t.x = -1.6947395e38f;
      }
    }
    benchmark::DoNotOptimize(out[1].t.x);
  }
}

// Bones with every transform set: rotations about a tilted axis, small scales.
void fillBones(anim::Pose& pose, int seed) {
  for (std::uint32_t b = 0; b < kBones; ++b) {
    // The factor 61 exceeds the bone count, so no two poses share an angle: pose 0 uses steps 0 to
    // 59 and pose 1 starts at 61.
    const float a = 0.05f * static_cast<float>(seed * 61 + static_cast<int>(b));
    // 0.57735 is about 1 / sqrt(3), so c * c + 3 * s * s is 1 and the rotation has unit length.
    const float c = std::cos(a), s = std::sin(a) * 0.57735f;
    *pose.bone(b) = {{a, 2 * a, -a, 1}, {c, s, s, s}, {1 + 0.01f * a, 1, 1 - 0.01f * a, 0}};
  }
}

void BM_ApplyPose(benchmark::State& state) {
  std::vector<std::unique_ptr<anim::Pose>> poses;
  std::vector<gfx::SceneNode> nodes(kPoses * kBones);
  std::vector<anim::NodeNameMap::Entry> entries(kPoses * kBones);
  std::vector<anim::NodeNameMap> tables(kPoses);
  for (int p = 0; p < kPoses; ++p) {
    poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
    fillBones(*poses.back(), p);
    // Tables and entries hold raw pointers into nodes and entries. Both vectors get their full
    // size up front and must not grow afterwards, or these pointers would dangle.
    for (std::uint32_t b = 0; b < kBones; ++b) entries[p * kBones + b].node = &nodes[p * kBones + b];
    tables[p].entries = &entries[p * kBones];
    tables[p].count = kBones;
  }
  for (auto _ : state) {
    for (int p = 0; p < kPoses; ++p) anim::NodeNameMap::applyPose(tables[p], poses[p].get());
    benchmark::DoNotOptimize(nodes.back().local.m[3][0]);
  }
  // The counter multiplies 6000 bones by the iterations, divides by the time and inverts the
  // result, giving time per bone: 60 microseconds an iteration is 10 ns a bone.
  state.counters["ns/bone"] = benchmark::Counter(static_cast<double>(kPoses * kBones),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// The peer: glm's quaternion to matrix, the scale and the translation.
void BM_GlmCompose(benchmark::State& state) {
  std::vector<std::unique_ptr<anim::Pose>> poses;
  for (int p = 0; p < kPoses; ++p) {
    poses.push_back(std::make_unique<anim::Pose>(kBones, 0));
    fillBones(*poses.back(), p);
  }
  std::vector<glm::mat4> out(kPoses * kBones);
  for (auto _ : state) {
    for (int p = 0; p < kPoses; ++p) {
      for (std::uint32_t b = 0; b < kBones; ++b) {
        const anim::BoneTransform& t = *poses[p]->bone(b);
        // glm's quaternion constructor takes w first, unlike the x, y, z, w order in which its
        // members are often listed.
        glm::mat4 m = glm::mat4_cast(glm::quat(t.rotation.w, t.rotation.x, t.rotation.y, t.rotation.z));
        // glm matrices are indexed by column, so scaling the first three columns applies the scale
        // before the rotation. The fourth column is the translation.
        m[0] *= t.scale.x;
        m[1] *= t.scale.y;
        m[2] *= t.scale.z;
        m[3] = glm::vec4(t.translation.x, t.translation.y, t.translation.z, 1.0f);
        out[p * kBones + b] = m;
      }
    }
    benchmark::DoNotOptimize(out.back()[3][0]);
  }
  state.counters["ns/bone"] = benchmark::Counter(static_cast<double>(kPoses * kBones),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// The two queue runs differ only in the quantised line of the clip source, so their gap shows what
// the track format costs.
void BM_QueueRawTracks(benchmark::State& state) { queueAndExecutor(state, false); }
void BM_QueueQuantisedTracks(benchmark::State& state) { queueAndExecutor(state, true); }
void BM_PlainLoop(benchmark::State& state) { plainLoop(state); }

}  // namespace

BENCHMARK(BM_QueueRawTracks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueQuantisedTracks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyPose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlmCompose)->Unit(benchmark::kMicrosecond);
