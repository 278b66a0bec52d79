#pragma once

#include <cstdint>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "core/vel/path.h"

namespace fs::async {

class Driver;
class File;

// Rewrites a path of the tree into its normal form: a leading "/", "/" for
// "\", no "/./" and no "//". Letter case is kept. False when the result does
// not fit kMaxPath (out then holds nothing useful).
bool normalizePath(const char* path, char out[vel::path::kMaxPath]);

// The one table of mounts: drivers under path prefixes, searched longest
// prefix first, then the prefix greater in byte order, then in mount order.
// The lock guards the table only; drivers are asked without it, so a driver
// may itself open files through the table.
class MountTable {
 public:
  static constexpr std::uint32_t kMaxMounts = 128;

  // The table, null until created. Its lifetime belongs to one thread, the
  // one that creates it (the file system's start-up): any thread may use the
  // table, but only between that thread's create and its destroy, which comes
  // once no other thread works with files any more. Debug builds check that
  // destroy comes from the creating thread.
  static MountTable* get();
  // Creates the table when there is none; false when memory runs out or the
  // capacity is 0 or above kMaxMounts.
  static bool create(std::uint32_t capacity = kMaxMounts);
  // Releases every driver, newest mount first, and the table.
  static void destroy();

  // False when the table is full or the prefix does not fit.
  bool mount(const cstl::RefPtr<Driver>& driver, const char* prefix);
  // The file of the first mounted driver that has the path, or null. The
  // file counts as open on its driver until its close.
  File* openFile(const char* path);
  // Takes the driver mounted under exactly this prefix out of the table.
  cstl::RefPtr<Driver> unmount(const char* prefix);

  std::uint32_t count() const;
  std::uint32_t capacity() const { return capacity_; }

 private:
  struct Entry;

  explicit MountTable(std::uint32_t capacity);
  ~MountTable();

  Entry* entries_;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_;
  std::uint32_t nextSequence_ = 0;
  std::uint32_t ownerThread_;  // the creating thread
  mutable std::recursive_mutex lock_;
};

}  // namespace fs::async
