#pragma once

#include <atomic>
#include <cstdint>

#include "core/cstl/ref_object.h"
#include "core/thread/semaphore.h"
#include "core/thread/thread_object.h"
#include "core/vel/path.h"
#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/folded_directory_cache.h"
#include "fs/async/short_watch.h"

// The POSIX implementation of the local-folder driver, under the name the file
// system gives it.
namespace fs::async::win32 {

// A file of a local folder, open for reading.
class FileWin32Path : public File {
 public:
  FileWin32Path(Driver* driver, const char* name, int fd, std::uint64_t size);
  ~FileWin32Path() override;

  // Files of 4 GiB or more show their first 4 GiB.
  std::uint32_t getSize() override;
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return true; }

  int handle() const { return fd_; }

 private:
  int fd_;
  std::uint64_t size_;
};

// Serves the files below a folder of the host's disk. Every name is looked up
// without regard to letter case, one component at a time, beneath the root:
// "..", symbolic links and anything but a regular file at the end are
// refused, so no path leaves the root. With the exact-case flag a name whose
// case differs from the entry on disk counts as missing. One reader thread
// serves the requests; a read that does not get every byte fails.
class DriverWin32Path : public Driver {
 public:
  // A root of "" or "." is the current folder, as it is at construction.
  DriverWin32Path(std::uint32_t slotCount, const char* root, bool exactCase);
  ~DriverWin32Path() override;

  void pump() override {}
  File* doOpen(const char* path) override;
  void destroyFile(File* file) override;
  void wake() override;

  const char* root() const { return root_; }
  bool exactCase() const { return exactCase_; }
  bool running() const { return running_; }

 private:
  class Reader : public thread::ThreadObject {
   public:
    explicit Reader(DriverWin32Path* driver);
    ~Reader() override { join(); }

   private:
    void run() override;
    DriverWin32Path* driver_;
  };

  void serveQueue();
  void serve(Request* request);
  int openBeneathRoot(const char* path);
  int openComponent(int dir, const char* name, int flags);

  char root_[vel::path::kMaxPath];
  int rootFd_;
  bool exactCase_;
  bool running_ = false;
  std::atomic<bool> stop_{false};
  thread::Semaphore queue_;
  CpuNote waker_;  // the thread that queued last
  detail::FoldedDirectoryCache names_;  // under the driver's lock, as doOpen is
  Reader reader_;
};

// Null when memory runs out or the reader thread cannot be made.
cstl::RefPtr<DriverWin32Path> createWin32PathDriver(std::uint32_t slotCount, const char* root, bool exactCase);

}  // namespace fs::async::win32
