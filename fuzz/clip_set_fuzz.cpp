// Feeds arbitrary bytes to the clip-set loader as a blob image: it must
// refuse the set or take one whose clips every sampler can read, at any time
// and step, forwards and backwards, within what the set holds.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "anim/clip/clip_image.h"
#include "anim/clip/sample.h"
#include "anim/pose/pose.h"
#include "core/log/log_tracer.h"
#include "datacompile/writer/image_buffer.h"

namespace {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// Larger poses only cost time: the samplers read by the clip's counts.
constexpr std::uint32_t kMaxPoseNodes = 512;

void sample(const anim::Clip& clip) {
  if (clip.boneCount > kMaxPoseNodes || clip.channelCount > kMaxPoseNodes) return;
  anim::Pose pose(clip.boneCount, clip.channelCount);
  const float d = std::isfinite(clip.duration) ? clip.duration : 1.0f;
  const float times[][2] = {{0, 0}, {d * 0.5f, d * 0.25f}, {d, -d * 0.5f}, {d * 1.5f, 0.1f}, {-1, 0}};
  for (const auto& t : times) {
    anim::SampleRecord record{clip.boneCount, clip.channelCount, &clip, nullptr, t[0], t[1]};
    // As the operation queue does: a clip of another kind is never sampled.
    if (clip.kind == anim::kClipKeyed)
      anim::sampleKeyedClip(record, pose);
    else if (clip.kind == anim::kClipUniform)
      anim::sampleUniformClip(record, pose);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), true);
  (void)ready;
  datacompile::ImageBuffer image;
  if (!image.allocate(size ? size : 1, 64)) return 0;
  if (size) std::memcpy(image.data(), data, size);
  anim::ClipSet* set = anim::loadClipSetImage(image.data(), size);
  if (!set) return 0;
  for (std::uint32_t i = 0; i < set->count; ++i)
    if (set->entries[i].clip) sample(*set->entries[i].clip);
  anim::releaseClipSetImage(image.data(), size);
  return 0;
}
