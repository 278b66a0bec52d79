/*
 * Turns a parsed clip source into a clip set that can be written as an image. Tracks, channels and
 * root keys are first encoded into separate byte blocks, and an Arena notes for each one its
 * offset and the pointer that must lead to it. Once every clip is done and the total size is
 * known, one aligned run is allocated, the blocks are copied in and the pointers set. BuiltClipSet
 * keeps the run, the names and the clips alive for writeBlob().
 */
#include "tools/animclip/clip_set_builder.h"

#include <cstring>

#include "datacompile/block/block.h"
#include "tools/animclip/track_encoding.h"
#include "tools/image_writer/image_writer.h"

namespace animclip {

namespace {

constexpr std::size_t kBlockAlign = 16;

// Blocks gathered for one data run, each placed at a multiple of 16.
class Arena {
 public:
  // The slot is written only in place(), so what it points into must stay where it is until then.
  void add(std::vector<std::uint8_t> bytes, anim::ClipDataByte** slot) {
    // Rounds up to the next multiple of 16: after a first block of 20 bytes, the second starts at
    // (20 + 15) / 16 * 16 = 32.
    at_ = (at_ + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    pending_.push_back({std::move(bytes), slot, at_});
    at_ += pending_.back().bytes.size();
  }
  std::size_t size() const { return at_; }
  // Copies the blocks into run and points their slots there.
  void place(anim::ClipDataByte* run) {
    // The run must hold size() bytes and itself start at a multiple of 16, or the offsets give no
    // aligned addresses.
    for (Pending& p : pending_) {
      auto* to = reinterpret_cast<std::uint8_t*>(run) + p.at;
      std::memcpy(to, p.bytes.data(), p.bytes.size());
      *p.slot = reinterpret_cast<anim::ClipDataByte*>(to);
    }
  }

 private:
  struct Pending {
    std::vector<std::uint8_t> bytes;
    anim::ClipDataByte** slot;
    std::size_t at;
  };
  std::vector<Pending> pending_;
  std::size_t at_ = 0;
};

std::vector<std::uint8_t> floatBytes(const std::vector<float>& values) {
  std::vector<std::uint8_t> b(values.size() * sizeof(float));
  // An empty vector may have a null data(), which memcpy must not be given.
  if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
  return b;
}

// A component's keys, or the constant its bone does not give.
std::vector<float> keysOf(const Component& c, std::vector<float> fallback) { return c.given ? c.values : fallback; }

// A component the source leaves out gets a single key: no translation, rotation {1, 0, 0, 0},
// scale 1.
void encodeTrack(const BoneSource& bone, bool quantised, std::uint32_t keyCount, anim::ClipUniform::Entry& e,
                 Arena& arena) {
  using C = anim::ClipUniform;
  EncodedComponent t = encodeVector(keysOf(bone.translation, {0, 0, 0}), quantised);
  EncodedComponent r = encodeRotation(keysOf(bone.rotation, {1, 0, 0, 0}), quantised);
  bool uniform = bone.uniformScale;
  EncodedComponent s = uniform ? encodeUniformScale(keysOf(bone.scale, {1}), quantised)
                               : encodeVector(keysOf(bone.scale, {1, 1, 1}), quantised);
  e.flags = static_cast<std::uint8_t>((quantised ? C::kQuantised : 0) | (uniform ? C::kUniformScale : 0) |
                                      (t.constant ? C::kConstantTranslation : 0) |
                                      (r.constant ? C::kConstantRotation : 0) | (s.constant ? C::kConstantScale : 0));
  // One key is enough only if all three components are constant. If just the rotation changes, the
  // entry still records keyCount, and the flags mark the other two as constant.
  e.keys = static_cast<std::uint16_t>(t.constant && r.constant && s.constant ? 1 : keyCount);
  arena.add(std::move(t.bytes), &e.translation);
  arena.add(std::move(r.bytes), &e.rotation);
  arena.add(std::move(s.bytes), &e.scale);
}

bool addEvents(const ClipSource& source, anim::Clip& clip) {
  if (source.events.empty()) return true;
  auto* list = new anim::EventList(static_cast<std::uint32_t>(source.events.size()));
  clip.setEventList(list);
  // Runs over the list's own count, which stays in bounds if the list came out shorter than asked;
  // the comparison at the end then reports the failure.
  for (std::uint32_t i = 0; i < list->count(); ++i) {
    const EventSource& e = source.events[i];
    std::vector<anim::TimeSeg> spans;
    for (const auto& s : e.spans) spans.push_back({s[0], s[1]});
    if (!list->setEvent(i, e.name.c_str(), spans.data(), static_cast<std::uint32_t>(spans.size()))) return false;
  }
  return list->count() == source.events.size();
}

}  // namespace

// Each text has its own heap block, so the returned pointer stays good while strings_ grows. The
// extra byte is the ending zero.
char* BuiltClipSet::keep(const std::string& text) {
  strings_.push_back(std::make_unique<char[]>(text.size() + 1));
  std::memcpy(strings_.back().get(), text.c_str(), text.size() + 1);
  return strings_.back().get();
}

BuiltClipSet::~BuiltClipSet() {
  // The blocks belong to the data run, not to the clips.
  for (auto& clip : clips_) {
    // This body runs before the members are destroyed, so the clips' destructors find these
    // pointers already cleared.
    for (std::uint32_t i = 0; i < clip->boneCount; ++i) clip->tracks[i] = {};
    for (std::uint32_t j = 0; j < clip->channelCount; ++j) clip->channels[j] = {};
    clip->rootKeys = nullptr;
  }
  if (set_.data) datacompile::freeBlockAligned(set_.data);
}

bool BuiltClipSet::writeBlob(datacompile::ImageBuffer& out) const {
  datacompile::ImageWriter writer;
  writer.add(&set_);
  for (const auto& clip : clips_) writer.add<anim::ClipUniform>(clip.get());
  return writer.writeBlob(out, &set_);
}

std::unique_ptr<BuiltClipSet> buildClipSet(const ClipSetSource& source, std::string* error) {
  auto built = std::make_unique<BuiltClipSet>();
  BuiltClipSet& b = *built;
  for (const std::string& n : source.bones) b.boneEntries_.push_back({b.keep(n)});
  for (const std::string& n : source.channels) b.channelEntries_.push_back({b.keep(n)});
  // Taken after the last push_back, since a growing vector moves its entries.
  b.boneNames_ = {b.boneEntries_.data(), static_cast<std::uint32_t>(b.boneEntries_.size())};
  b.channelNames_ = {b.channelEntries_.data(), static_cast<std::uint32_t>(b.channelEntries_.size())};
  const auto bones = static_cast<std::uint32_t>(source.bones.size());
  const auto channels = static_cast<std::uint32_t>(source.channels.size());
  Arena arena;
  for (const ClipSource& c : source.clips) {
    // Without keys a clip can still carry events, but only in a set with no bones or channels and
    // with no root keys of its own.
    if (c.keys == 0 && (bones || channels || !c.rootKeys.empty())) {
      *error = "clip \"" + c.name + "\" has no keys";
      return nullptr;
    }
    auto clip = std::make_unique<anim::ClipUniform>(c.duration, bones, channels, c.rootBone, c.keys, c.rate);
    // The constructor returns nothing, so a failed allocation shows as a count that differs from
    // the one asked for.
    if (clip->boneCount != bones || clip->channelCount != channels || !addEvents(c, *clip)) {
      *error = "out of memory";
      return nullptr;
    }
    // Bones and channels are indexed by the set's numbering, so each clip source must have an
    // entry for every one of them.
    for (std::uint32_t i = 0; i < bones; ++i) encodeTrack(c.bones[i], c.quantised, c.keys, clip->tracks[i], arena);
    for (std::uint32_t j = 0; j < channels; ++j)
      if (!c.channels[j].empty()) arena.add(floatBytes(c.channels[j]), &clip->channels[j].data);
    if (!c.rootKeys.empty()) {
      std::vector<float> four;
      // Root keys come in threes and are stored in fours with a zero at the end: 1 2 3 4 5 6
      // becomes 1 2 3 0 4 5 6 0. The length must be a multiple of 3, or the last step reads past
      // the end.
      for (std::size_t k = 0; k < c.rootKeys.size(); k += 3)
        four.insert(four.end(), {c.rootKeys[k], c.rootKeys[k + 1], c.rootKeys[k + 2], 0});
      arena.add(floatBytes(four), &clip->rootKeys);
    }
    // Only the pointer moves; the clip stays at its address, so the slots in the arena remain
    // valid.
    b.clips_.push_back(std::move(clip));
  }
  if (arena.size()) {
    b.set_.data = static_cast<anim::ClipDataByte*>(datacompile::allocBlockAligned(kBlockAlign, arena.size()));
    if (!b.set_.data) {
      *error = "out of memory";
      return nullptr;
    }
    b.set_.dataSize = static_cast<std::uint32_t>(arena.size());
    arena.place(b.set_.data);
  }
  // Each source clip added exactly one built clip, so index i means the same clip in both lists.
  for (std::size_t i = 0; i < source.clips.size(); ++i)
    b.entries_.push_back({b.keep(source.clips[i].name), b.clips_[i].get()});
  b.set_.entries = b.entries_.empty() ? nullptr : b.entries_.data();
  b.set_.count = static_cast<std::uint32_t>(b.entries_.size());
  // These point at members of the built set, which lives on the heap and stays in place when its
  // owner is returned.
  b.set_.boneNames = &b.boneNames_;
  b.set_.channelNames = channels ? &b.channelNames_ : nullptr;
  return built;
}

}  // namespace animclip
