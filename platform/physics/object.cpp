/*
 * Destroys a counted object, then frees the block whose start dynamic_cast found beforehand.
 */
#include "platform/physics/object.h"

namespace platform::physics {

void Object::deleteThis() {
  void* block = dynamic_cast<void*>(this);
  this->~Object();
  free(block);
}

}  // namespace platform::physics
