#pragma once

#include "app/gprj/application_base.h"

namespace net::rpc::groups {
class DeferredDirectCall;
}

namespace orn {

// The call manager, its "toLua" group and the game's event hub, which joins
// that group.
gprj::SubsystemEntry gameEventsEntry();

// The deferred group whose calls reach the scripts' side; the level's update
// drains it.
net::rpc::groups::DeferredDirectCall& toLuaGroup();

}  // namespace orn
