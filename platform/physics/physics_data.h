#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/physics/system.h"

namespace platform::physics {

// What one blob of physics data built: its shapes and its systems. Holding
// it holds everything in them.
class PhysicsData : public Object {
 public:
  const Shape::ShapeList& shapes() const { return shapes_; }
  const System::List<System>& systems() const { return systems_; }

 private:
  template <typename T, typename... Args>
  friend cstl::RefPtr<T> physics::create(Args&&...);
  friend cstl::RefPtr<PhysicsData> readPhysicsData(const void* blob, std::size_t size);
  PhysicsData() = default;

  Shape::ShapeList shapes_;
  System::List<System> systems_;
};

// Makes the action of one kind from its payload, for the system whose
// bodies are already built (a payload names them by index); null refuses it.
using ActionReader = cstl::RefPtr<Action> (*)(const std::uint8_t* payload, std::uint32_t size, const System& system);

// False for kind 0 or a kind that has a reader.
bool registerActionKind(std::uint32_t kind, ActionReader reader);
bool unregisterActionKind(std::uint32_t kind);

// Every offset, count, index, number and kind of the blob is checked before
// anything is built; false with the failed check in *why. Tools, which know
// no game code, may let actions of any kind pass.
enum class ActionKinds { kRegistered, kAny };
bool checkPhysicsData(const void* blob, std::size_t size, std::string* why,
                      ActionKinds kinds = ActionKinds::kRegistered);
// Null, with one error naming the failed check, for a blob that fails them
// or whose objects cannot be built. The blob's bytes are only read.
cstl::RefPtr<PhysicsData> readPhysicsData(const void* blob, std::size_t size);

}  // namespace platform::physics
