/*
 * Redirects an open by putting the target before the path and sending the result through the mount
 * table again, with a flag that stops it from recursing into itself.
 */
#include "fs/async/remap_driver.h"

#include <cstdio>
#include <new>

#include "core/cstl/strings.h"
#include "fs/async/mount_table.h"

namespace fs::async::remap {

RemapDriver::RemapDriver(const char* target) : Driver(1) {
  cstl::copyStringBounded(target_, target ? target : "", sizeof target_);
}

File* RemapDriver::doOpen(const char* path) {
  MountTable* table = MountTable::get();
  if (busy_ || !table || !path) return nullptr;
  char combined[vel::path::kMaxPath];
  // No separator is added: target "/a/" and path "b" give "/a/b". snprintf returns the length it
  // needed, which reveals truncation.
  int n = std::snprintf(combined, sizeof combined, "%s%s", target_, path);
  // A combination that does not fit names no file.
  if (n < 0 || std::size_t(n) >= sizeof combined) return nullptr;
  busy_ = true;
  File* file = table->openFile(combined);
  busy_ = false;
  return file;
}

cstl::RefPtr<RemapDriver> createRemapDriver(const char* target) { return new (std::nothrow) RemapDriver(target); }

}  // namespace fs::async::remap
