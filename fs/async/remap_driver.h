#pragma once

#include "core/cstl/ref_object.h"
#include "core/vel/path.h"
#include "fs/async/driver.h"

namespace fs::async::remap {

// Opens every path as the target prefix followed by the path, through the
// mount table. An open that comes back to this driver while it is opening
// finds nothing, so the table goes on to the next driver of the same prefix.
class RemapDriver : public Driver {
 public:
  explicit RemapDriver(const char* target);

  void pump() override {}
  File* doOpen(const char* path) override;
  void destroyFile(File*) override {}
  void wake() override {}

  const char* target() const { return target_; }

 private:
  char target_[vel::path::kMaxPath];
  bool busy_ = false;  // under the driver's lock, which open holds around doOpen
};

// Null when memory runs out.
cstl::RefPtr<RemapDriver> createRemapDriver(const char* target);

}  // namespace fs::async::remap
