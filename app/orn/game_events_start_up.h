#pragma once

namespace net::rpc::groups {
class DeferredDirectCall;
}

namespace orn {

// The deferred group whose calls reach the scripts' side: the game's
// subsystem creation registers it with the call manager and the event hub
// joins it; the level's update drains it.
net::rpc::groups::DeferredDirectCall& toLuaGroup();

}  // namespace orn
