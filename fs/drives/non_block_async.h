#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "fs/async/handler.h"
#include "fs/drives/non_block.h"

namespace fs {

namespace async {
class File;
}

// The loader of the tree's drive: one read of the whole file queued on the
// asynchronous tree. It is its own request handler, so it learns the end of
// the read, and whether it failed, on a condition instead of spinning on
// the file's pending count. Loads only.
class NON_BLOCK_ASYNC : public NON_BLOCK, private async::Handler {
 public:
  NON_BLOCK_ASYNC() = default;
  ~NON_BLOCK_ASYNC() override;

  // Waits for the read and closes the file.
  void Close() override;
  int LoadFileNonBlock(const char* path, void* buffer, std::uint32_t size) override;
  int SaveFileNonBlock(const char*, const void*, std::uint32_t) override;
  // done stays 0: the tree reports no bytes to this loader.
  int IsNonBlockComplete(std::uint32_t* done) override;
  int CancelNonBlock() override;

 private:
  void onCompleted(async::File* file, async::Request* request, void* userData) override;
  void onCancelled(async::File* file, async::Request* request, void* userData) override;
  void ended(async::Request* request, bool failed);
  // Waits until the read in flight has ended, pumping drivers that serve on the caller's thread.
  void waitForRead(std::unique_lock<std::mutex>& lock);
  void closeFile(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable readEnded_;
  async::File* file_ = nullptr;
  bool reading_ = false;
  // Set by a cancel and by a failed read.
  bool stop_ = false;
};

}  // namespace fs
