/*
 * Gives an action its defaults and ties the lifetime of its library adapter to its own, from
 * constructor to destructor.
 */
#include "platform/physics/action.h"

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include "platform/physics/action_adapter.h"

namespace platform::physics {

Action::Action() : adapter_(new detail::ActionAdapter(*this)) {}

Action::~Action() { delete adapter_; }

cstl::RefPtr<Action> Action::cloneFor(const System&, const System&) const { return {}; }

void Action::objectRemoved(const CollisionObject&) {}

}  // namespace platform::physics
