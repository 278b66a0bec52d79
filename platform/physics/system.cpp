#include "platform/physics/system.h"

namespace platform::physics {

cstl::RefPtr<System> System::create() { return physics::create<System>(); }

void System::addRigidBody(RigidBody* body) {
  if (body) bodies_.emplace_back(body);
}
void System::addPhantom(Phantom* phantom) {
  if (phantom) phantoms_.emplace_back(phantom);
}
void System::addAction(Action* action) {
  if (action) actions_.emplace_back(action);
}

}  // namespace platform::physics
