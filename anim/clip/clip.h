#pragma once

#include <cstdint>

#include "anim/event/event.h"
#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "datacompile/writer/field_traits_check.h"

// The clip records of the scene data: clips with their bone tracks and float
// channels, clip sets with the names of those tracks and channels, and the
// mappings from clip tracks to pose bones. Loaded records are used in place
// and never written.
namespace anim {

// One byte of a clip set's track data. A leaf of its own so that the writer
// starts the data where the platform aligns its vectors.
struct ClipDataByte {
  std::uint8_t value;
};

enum ClipKind : std::uint32_t { kClipUniform = 0, kClipKeyed = 1 };

class Clip : public EventOwner {
 public:
  static constexpr const char* kRttiName = "anim::Clip";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<EventOwner>, &Clip::kind, &Clip::duration, &Clip::boneCount, &Clip::channelCount,
      &Clip::rootIndex);
  }

  Clip(std::uint32_t kind, float duration, std::uint32_t boneCount, std::uint32_t channelCount, std::int32_t rootIndex)
      : kind(kind), duration(duration), boneCount(boneCount), channelCount(channelCount), rootIndex(rootIndex) {}
  explicit Clip(const datacompile::FieldVisitor& v) : EventOwner(v) {}

  std::uint32_t kind = kClipUniform;
  float duration = 0;
  std::uint32_t boneCount = 0;
  std::uint32_t channelCount = 0;
  std::int32_t rootIndex = -1;
};

// A clip whose keys lie at a constant rate.
class ClipUniform : public Clip {
 public:
  static constexpr const char* kRttiName = "anim::ClipUniform";

  enum Flags : std::uint8_t {
    kSharedConstants = 0x04,  // the constant components' blocks belong to someone else
    kQuantised = 0x08,
    kUniformScale = 0x10,
    kConstantScale = 0x20,
    kConstantRotation = 0x40,
    kConstantTranslation = 0x80,
  };

  // One bone track: a data block per component.
  struct Entry {
    static constexpr const char* kRttiName = "anim::ClipUniform::Entry";
    template <typename F>
    static void fields(F& f) {
      f(&Entry::flags, &Entry::unused, &Entry::keys, &Entry::translation, &Entry::rotation, &Entry::scale);
    }
    std::uint8_t flags = 0;
    std::uint8_t unused = 0;
    std::uint16_t keys = 0;
    ClipDataByte* translation = nullptr;
    ClipDataByte* rotation = nullptr;
    ClipDataByte* scale = nullptr;
  };

  // One float channel: keyCount values, or none.
  struct CustomEntry {
    static constexpr const char* kRttiName = "anim::ClipUniform::CustomEntry";
    template <typename F>
    static void fields(F& f) {
      f(&CustomEntry::unused, datacompile::anyObject(&CustomEntry::reference), &CustomEntry::data);
    }
    std::uint32_t unused = 0;
    void* reference = nullptr;
    ClipDataByte* data = nullptr;
  };

  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Clip>, datacompile::counted(&ClipUniform::tracks, boneCountField()), &ClipUniform::keyCount,
      &ClipUniform::rate, datacompile::counted(&ClipUniform::channels, channelCountField()), &ClipUniform::rootKeys);
  }

  // A clip that owns its blocks: the tables are allocated here, empty; the
  // caller fills them with blocks from datacompile::allocBlockAligned.
  ClipUniform(float duration, std::uint32_t boneCount, std::uint32_t channelCount, std::int32_t rootIndex,
              std::uint32_t keyCount, float rate);
  explicit ClipUniform(const datacompile::FieldVisitor& v) : Clip(v) {}
  // Frees the blocks, the last track first (not the constant blocks marked
  // shared), the track table, the channels' blocks and table, the root keys.
  ~ClipUniform() override;

  Entry* tracks = nullptr;
  std::uint32_t keyCount = 0;
  float rate = 0;
  CustomEntry* channels = nullptr;
  ClipDataByte* rootKeys = nullptr;  // keyCount positions of four floats, or none

 private:
  static constexpr std::uint32_t ClipUniform::*boneCountField() { return &ClipUniform::boneCount; }
  static constexpr std::uint32_t ClipUniform::*channelCountField() { return &ClipUniform::channelCount; }
};

// Indices of the names of a clip set's tracks or channels.
class NameTable {
 public:
  static constexpr const char* kRttiName = "anim::NameTable";
  struct Entry {
    static constexpr const char* kRttiName = "anim::NameTable::Entry";
    template <typename F>
    static void fields(F& f) {
      f(&Entry::name);
    }
    char* name = nullptr;
  };
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&NameTable::entries, &NameTable::count), &NameTable::count);
  }

  // The index of the first entry named exactly name, or -1.
  std::int32_t find(const char* name) const;

  Entry* entries = nullptr;
  std::uint32_t count = 0;
};

class ClipSet {
 public:
  static constexpr const char* kRttiName = "anim::ClipSet";
  struct Entry {
    static constexpr const char* kRttiName = "anim::ClipSet::Entry";
    template <typename F>
    static void fields(F& f) {
      f(&Entry::name, &Entry::clip);
    }
    char* name = nullptr;
    Clip* clip = nullptr;
  };
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&ClipSet::entries, &ClipSet::count), &ClipSet::count, &ClipSet::boneNames,
      &ClipSet::channelNames, datacompile::counted(&ClipSet::data, &ClipSet::dataSize), &ClipSet::dataSize);
  }

  // The clip of the first entry whose name equals name without regard to
  // ASCII letter case; null when none does.
  static Clip* find(const ClipSet* set, const char* name);

  Entry* entries = nullptr;
  std::uint32_t count = 0;
  NameTable* boneNames = nullptr;
  NameTable* channelNames = nullptr;  // null when the clips have no channels
  // In an image, every data block of the set's clips lies in this run.
  ClipDataByte* data = nullptr;
  std::uint32_t dataSize = 0;
};

// Which clip track drives each pose bone (entries 0 to boneCount - 1) and
// which clip channel each pose channel (the rest); -1 for none. A null
// mapping is the identity.
struct NodeMapping {
  static constexpr const char* kRttiName = "anim::NodeMapping";
  template <typename F>
  static void fields(F& f) {
    f(&NodeMapping::boneCount, &NodeMapping::channelCount, &NodeMapping::table);
  }
  std::uint32_t boneCount = 0;
  std::uint32_t channelCount = 0;
  std::int32_t* table = nullptr;  // boneCount + channelCount entries
};

}  // namespace anim

namespace datacompile {

template <>
struct FieldTraitsCheck<anim::ClipDataByte> {
  static constexpr const char* kRttiName = "unsigned char";
  static constexpr bool kRawDataOnly = true;
  static void write(const anim::ClipDataByte& b, const PlatformTraits* p, detail::IPlatformWriter& w) {
    if (detail::mathAlignment(p) >= 0) w.write1(&b.value);
  }
  static int alignment(const PlatformTraits* p) { return detail::mathAlignment(p); }
};

}  // namespace datacompile
