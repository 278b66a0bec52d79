/*
 * Declares a resource that holds just a file name, with no sound data shared between its voices.
 */
#pragma once

#include "sound/openal/base_sound_resource.h"

namespace sound::win32::fmod {

// A sound file that each voice streams on its own.
class StreamedSoundResource : public BaseSoundResource {
 public:
  static constexpr const char* kRttiName = "sound::win32::fmod::StreamedSoundResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<BaseSoundResource>, &StreamedSoundResource::fileName_);
  }

  // Keeps the pointer and makes no copy, so the name must outlive the resource; the device places
  // it in the same block.
  explicit StreamedSoundResource(const char* fileName) : fileName_(fileName) {}
  explicit StreamedSoundResource(const datacompile::FieldVisitor& v) : BaseSoundResource(v) {}

  SoundInstance* createInstance(bool is3D) override;
  std::uint32_t typeId() const override;
  const char* fileName() const { return fileName_; }

 private:
  const char* fileName_ = nullptr;
};

}  // namespace sound::win32::fmod
