#pragma once

namespace net::rpc {

// An object address passed as an argument. It means something only inside this
// process, so only readers over the process's own records accept one.
struct RawPointer {
  void* address = nullptr;

  template <typename T>
  T* as() const {
    return static_cast<T*>(address);
  }
};

}  // namespace net::rpc
