#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "net/connection/conx.h"
#include "script/lua/vm/ref.h"

namespace lua::vm {
class State;
}

namespace remop::lua {

// The scripts' side of the server connection: the connection functions of
// "remop" and the handlers in "remop.handler". The worker reports on its own
// thread; each report is queued as a call and reaches the script handler on
// the main thread when the queue is drained.
class ConxHelper : public cstl::Singleton<ConxHelper>,
                   public net::conx::Conx::Listener,
                   public net::rpc::Addressable<ConxHelper> {
 public:
  static constexpr std::uint32_t kQueueSize = 0x4000;

  // Registers the functions and the handler table in `state`.
  explicit ConxHelper(::lua::vm::State* state);
  ~ConxHelper() override;

  // Only queue the notification: safe from any thread.
  void onConnexion(bool connected) override;
  void onDisconnexion(const char* reason) override;

  // Runs the queued notifications in arrival order; main thread.
  void drainNotifications();

 private:
  void pulseConnexion(bool connected);
  void pulseDisconnexion(const char* reason);
  // Leaves the handler of that name on the main state's stack, when it is a function.
  ::lua::vm::State* pushHandler(const char* name);

  alignas(16) std::uint8_t queueBuffer_[kQueueSize];
  net::rpc::groups::DeferredDirectCall calls_{1, queueBuffer_, kQueueSize};
  net::rpc::Method1<ConxHelper, bool> pulseOnConnexion_{"pulse_onConnexion", &ConxHelper::pulseConnexion};
  net::rpc::Method1<ConxHelper, const char*> pulseOnDisconnexion_{"pulse_onDisconnexion",
                                                                   &ConxHelper::pulseDisconnexion};
  ::lua::vm::Ref handlerRef_;
};

// True when a ConxHelper exists afterwards.
bool createConxHelper(::lua::vm::State* state);
void destroyConxHelper();

}  // namespace remop::lua
