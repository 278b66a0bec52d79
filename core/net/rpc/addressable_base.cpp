#include "core/net/rpc/addressable_base.h"

#include "core/net/rpc/group.h"
#include "core/net/rpc/manager.h"
#include "core/net/rpc/method.h"

namespace net::rpc {

namespace {

thread_local AddressableBase* tUnderConstruction = nullptr;

}  // namespace

AddressableBase* detail::addressableUnderConstruction() { return tUnderConstruction; }

AddressableBase::AddressableBase() { tUnderConstruction = this; }

AddressableBase::~AddressableBase() {
  leaveGroup();
  if (tUnderConstruction == this) tUnderConstruction = nullptr;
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
