#pragma once

#include <cstdint>

namespace net::rpc {

class Group;
class Method;

// An object whose methods can be called through a group. Its method objects are
// members built right after it on the same thread; each finds it through a
// per-thread slot that this constructor sets.
class AddressableBase {
 public:
  AddressableBase();
  // Leaves the group, so that no call can reach a destroyed object.
  ~AddressableBase();
  AddressableBase(const AddressableBase&) = delete;
  AddressableBase& operator=(const AddressableBase&) = delete;

  // False when already in a group, when the group is full, or when no group
  // of that name is registered with the manager.
  bool joinGroup(Group& group);
  bool joinGroup(const char* name);
  void leaveGroup();

  Method* findMethod(std::uint32_t index) const;

  Group* group() const { return group_; }
  std::int32_t id() const { return id_; }
  std::uint32_t methodCount() const { return methodCount_; }
  std::uint32_t signature() const { return signature_; }

 private:
  friend class Group;
  friend class Method;

  Group* group_ = nullptr;
  std::int32_t id_ = -1;
  Method* methods_ = nullptr;  // the method built last
  std::uint32_t methodCount_ = 0;
  std::uint32_t signature_ = 0;
};

namespace detail {
// The object whose method members are being built on this thread, or null.
AddressableBase* addressableUnderConstruction();
}  // namespace detail

// The base an addressable class T derives from; a method reaches its T from the base.
template <typename T>
class Addressable : public AddressableBase {
 public:
  virtual ~Addressable() = default;

  static T* objectOf(AddressableBase* base) { return static_cast<T*>(static_cast<Addressable*>(base)); }
};

}  // namespace net::rpc
