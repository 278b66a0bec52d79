#pragma once

#include <cstdint>

#include "sound/intrusive_dlist.h"
#include "sound/sound_resource.h"
#include "sound/openal/base_sound_instance.h"

namespace sound::win32::fmod {

using VoiceList = IntrusiveDList<ResourceVoiceItem>;

// Whether the owner still holds a resource. A bank's resources are held while
// the bank is loaded: a record that says otherwise is refused, since such a
// resource would delete itself out of the image when its last voice goes.
struct RetainedFlag {
  static constexpr const char* kRttiName = "sound::win32::fmod::RetainedFlag";
  template <typename F>
  static void fields(F& f) {
    f(&RetainedFlag::value);
  }
  static bool check(const RetainedFlag& r) { return r.value != 0; }
  std::int32_t value = 1;
};

// A resource of the output device: its live voices and whether it is held.
class BaseSoundResource : public SoundResource {
 public:
  static constexpr const char* kRttiName = "sound::win32::fmod::BaseSoundResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<SoundResource>, &BaseSoundResource::instances_, &BaseSoundResource::retained_);
  }

  BaseSoundResource() = default;
  explicit BaseSoundResource(const datacompile::FieldVisitor& v) : SoundResource(v) {}

  void release() override;
  bool moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) override;
  std::uint32_t typeId() const override;
  // Deletes a resource nobody holds once its last voice is gone.
  virtual void releaseIfUnused();

  void addInstance(BaseSoundInstance* instance);
  void removeInstance(BaseSoundInstance* instance);
  const VoiceList& instances() const { return instances_; }
  bool isRetained() const { return retained_.value != 0; }

 protected:
  VoiceList instances_;
  RetainedFlag retained_;
};

}  // namespace sound::win32::fmod
