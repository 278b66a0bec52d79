#pragma once

#include <cstdint>

#include "platform/physics/physics_data.h"

namespace fs {
class FILE_BIN_READER;
class FILE_STREAM;
}  // namespace fs

namespace game {

// A loaded object of physics data (the whole data, a system, a body or an
// action) and the holder that owns everything the data built; copying adds a
// reference to the holder, release drops it. The empty resource holds
// nothing: every loader and extraction gives it when anything fails.
class PhysicsPackfileResource {
 public:
  enum class Kind : std::uint8_t { kEmpty, kData, kSystem, kBody, kAction };
  using Pick = platform::physics::Object* (*)(const platform::physics::PhysicsData& data, Kind* kind);

  PhysicsPackfileResource() = default;

  // From a scene-file section: a 32-bit byte count read at the reader's
  // position, then, at the next multiple of 16 of the stream position, that
  // many bytes of physics data in the section's memory at base, which the
  // reader skips. The bytes are only read. A count past the section, or data
  // that fails its checks, gives the empty resource with one error.
  static PhysicsPackfileResource load(const void* base, fs::FILE_BIN_READER& reader);
  // The rest of a stream as physics data, by the same rules.
  static PhysicsPackfileResource load(fs::FILE_STREAM& stream);

  // Of loaded data: its one system (the data holds exactly one); that system's
  // one rigid body or one action; or what pick answers, of the kind it names.
  PhysicsPackfileResource physicsSystem() const;
  PhysicsPackfileResource rigidBody() const;
  PhysicsPackfileResource action() const;
  PhysicsPackfileResource extract(Pick pick) const;

  void release();

  Kind kind() const { return kind_; }
  bool isEmpty() const { return kind_ == Kind::kEmpty; }
  platform::physics::PhysicsData* data() const { return holder_.get(); }
  platform::physics::System* system() const;
  platform::physics::RigidBody* body() const;
  platform::physics::Action* actionObject() const;

 private:
  PhysicsPackfileResource(platform::physics::Object* contents, Kind kind,
                          cstl::RefPtr<platform::physics::PhysicsData> holder)
      : contents_(contents), kind_(kind), holder_(std::move(holder)) {}
  static PhysicsPackfileResource fromBlob(const void* blob, std::size_t size);
  // The data's one system, or null.
  platform::physics::System* onlySystem() const;

  platform::physics::Object* contents_ = nullptr;
  Kind kind_ = Kind::kEmpty;
  cstl::RefPtr<platform::physics::PhysicsData> holder_;
};

}  // namespace game
