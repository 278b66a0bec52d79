/*
 * Stores 64-bit values on rigid bodies under 32-bit keys. The overloads that take a name hash it
 * first, so a name and its propertyKey reach the same property, and two names with equal hashes
 * share one.
 */
#include "game/physics/body_properties.h"

#include "core/crc/crc32.h"

namespace game::physics {

namespace pp = platform::physics;

std::uint32_t propertyKey(const char* name) { return crc::crc32(name); }

bool findBodyProperty(const pp::RigidBody& body, const char* name, std::uint64_t* out) {
  return body.findProperty(propertyKey(name), out);
}

std::uint64_t getBodyProperty(const pp::RigidBody& body, std::uint32_t key) {
  std::uint64_t value = 0;
  // The answer is dropped, so a stored 0 and a missing property look alike here; findBodyProperty
  // tells them apart.
  body.findProperty(key, &value);
  return value;
}

bool setBodyProperty(pp::RigidBody& body, const char* name, std::uint64_t value) {
  return body.addProperty(propertyKey(name), value);
}

bool setBodyProperty(pp::RigidBody& body, std::uint32_t key, std::uint64_t value) {
  return body.addProperty(key, value);
}

}  // namespace game::physics
