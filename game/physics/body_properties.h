#pragma once

#include <cstdint>

#include "platform/physics/rigid_body.h"

// Named 8-byte values on rigid bodies. The key of a name is its CRC-32.
namespace game::physics {

std::uint32_t propertyKey(const char* name);

// True, with the value in out, when the body has the property.
bool findBodyProperty(const platform::physics::RigidBody& body, const char* name, std::uint64_t* out);
// The value, or 0 without the property.
std::uint64_t getBodyProperty(const platform::physics::RigidBody& body, std::uint32_t key);
// Adds the property and answers true; a body that has it keeps its value and answers false.
bool setBodyProperty(platform::physics::RigidBody& body, const char* name, std::uint64_t value);
bool setBodyProperty(platform::physics::RigidBody& body, std::uint32_t key, std::uint64_t value);

}  // namespace game::physics
