/*
 * Serves files from memory through the async file system: the mount creates the table and puts the
 * driver at the root, and each queued read is answered by copying from the file's text. Pumping
 * and waking both run the same loop, so reads are served on the calling thread.
 */
#include "memory_mount.h"

#include <cstring>

#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"

namespace nettest {

namespace {

class MemoryFile : public fs::async::File {
 public:
  MemoryFile(fs::async::Driver* driver, const char* path, const std::string& content)
      : File(driver, path), content(content) {}
  std::uint32_t getSize() override { return static_cast<std::uint32_t>(content.size()); }
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return true; }
  std::string content;
};

}  // namespace

// Leading slashes are skipped to match the keys, so "/a/b" finds "a/b". An unknown path gives
// null.
fs::async::File* MemoryDriver::doOpen(const char* path) {
  while (*path == '/') ++path;
  auto it = files.find(path);
  return it == files.end() ? nullptr : new MemoryFile(this, path, it->second);
}

void MemoryDriver::destroyFile(fs::async::File* file) { delete file; }

void MemoryDriver::serve() {
  while (fs::async::Request* r = takeQueuedRequest()) {
    r->setProgress(0);
    auto* f = static_cast<MemoryFile*>(r->file());
    std::memcpy(r->buffer(), f->content.data() + r->offset(), r->size());
    r->complete();
  }
}

MemoryMount::MemoryMount() {
  fs::async::MountTable::create();
  driver_ = new MemoryDriver;
  fs::async::MountTable::get()->mount(cstl::RefPtr<fs::async::Driver>(driver_), "/");
}

MemoryMount::~MemoryMount() { fs::async::MountTable::destroy(); }

}  // namespace nettest
