/*
 * Declares a resource that holds up to two decoded sounds of one file, together with the default
 * rate and volume that createInstance sets when it opens one.
 */
#pragma once

#include "sound/openal/base_sound_resource.h"

namespace sound::win32::fmod {

class DecodedSound;

// A sound file decoded once per kind of voice and shared by all its voices.
class MemorySoundResource : public BaseSoundResource {
 public:
  static constexpr const char* kRttiName = "sound::win32::fmod::MemorySoundResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<BaseSoundResource>, &MemorySoundResource::defaultFrequency_,
      &MemorySoundResource::defaultVolume_, &MemorySoundResource::fileName_,
      datacompile::runtime(&MemorySoundResource::sound2D_), datacompile::runtime(&MemorySoundResource::sound3D_));
  }
  // Drops the decoded sounds but leaves the name and the defaults, so createInstance can open the
  // file again.
  static void undo(MemorySoundResource* resource) { resource->releaseSounds(); }

  // fileName stays the caller's.
  explicit MemorySoundResource(const char* fileName) : fileName_(fileName) {}
  explicit MemorySoundResource(const datacompile::FieldVisitor& v) : BaseSoundResource(v) {}

  SoundInstance* createInstance(bool is3D) override;
  bool moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) override;
  std::uint32_t typeId() const override;
  void releaseIfUnused() override;

  // Null until createInstance has opened that kind, and null again after releaseSounds or after
  // moveInstancesTo has given the sounds away.
  DecodedSound* sound(bool is3D) const { return is3D ? sound3D_ : sound2D_; }
  float defaultFrequency() const { return defaultFrequency_; }
  float defaultVolume() const { return defaultVolume_; }
  const char* fileName() const { return fileName_; }

 private:
  // Clears both pointers after the release, so a repeated call finds nothing left to release.
  void releaseSounds();
  // A resource the device made holds its name right behind itself.
  bool isDeviceMade() const { return fileName_ == reinterpret_cast<const char*>(this + 1); }

  float defaultFrequency_ = 0;
  float defaultVolume_ = 0;
  // Not owned: either the caller's string or the copy that shares this object's block.
  const char* fileName_ = nullptr;
  DecodedSound* sound2D_ = nullptr;
  DecodedSound* sound3D_ = nullptr;
};

}  // namespace sound::win32::fmod
