#include "core/net/rpc/addressable_base.h"

#include "core/net/rpc/group.h"
#include "core/net/rpc/manager.h"
#include "core/net/rpc/method.h"
#include "core/thread/tls_slot.h"

namespace net::rpc {

namespace {

// The per-thread object whose method members are being built. A slot of a
// static object, so that addressable statics built before main may use it.
constinit thread::TlsSlot gUnderConstruction;

}  // namespace

AddressableBase* detail::addressableUnderConstruction() {
  return static_cast<AddressableBase*>(gUnderConstruction.get());
}

AddressableBase::AddressableBase() { gUnderConstruction.set(this); }

AddressableBase::~AddressableBase() {
  leaveGroup();
  if (gUnderConstruction.get() == this) gUnderConstruction.set(nullptr);
}

bool AddressableBase::joinGroup(Group& group) {
  if (group_) return false;
  if (!group.acquireSlot(*this)) return false;
  group_ = &group;
  return true;
}

bool AddressableBase::joinGroup(const char* name) {
  Manager* manager = Manager::instance();
  Group* group = manager ? manager->findGroup(name) : nullptr;
  return group && joinGroup(*group);
}

void AddressableBase::leaveGroup() {
  if (!group_) return;
  group_->releaseSlot(*this);
  group_ = nullptr;
  id_ = -1;
}

Method* AddressableBase::findMethod(std::uint32_t index) const {
  for (Method* m = methods_; m; m = m->previous())
    if (m->index() == index) return m;
  return nullptr;
}

}  // namespace net::rpc
