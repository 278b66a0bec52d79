#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"

namespace sound {

class SoundInstance;

// Told when a resource has handed its voices over; its result is moveInstancesTo's.
using MoveDoneFunction = bool (*)(void* doneData);

// One sound file of a bank; makes the voices that play it.
class SoundResource {
 public:
  static constexpr const char* kRttiName = "sound::SoundResource";
  template <typename F>
  static void fields(F&) {}

  SoundResource() = default;
  explicit SoundResource(const datacompile::FieldVisitor&) {}
  virtual ~SoundResource() = default;

  // A new voice, or null.
  virtual SoundInstance* createInstance(bool is3D) = 0;
  // The owner gives the resource up; what can go goes once no voice is left.
  virtual void release() = 0;
  // Hands every voice to the replacement, or stops them all when it is null,
  // then answers done(doneData).
  virtual bool moveInstancesTo(SoundResource* replacement, MoveDoneFunction done, void* doneData) = 0;
  virtual std::uint32_t typeId() const = 0;
};

}  // namespace sound
