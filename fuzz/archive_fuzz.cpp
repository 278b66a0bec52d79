// Reads one input as a game archive: the header, the directory and every
// block of every file it names, through the archive driver.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/vel/path.h"
#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"

namespace {

namespace ga = fs::async::gamearchive;
using fs::async::Driver;
using fs::async::File;
using fs::async::Request;

constexpr const char* kArchiveName = "fuzz.ga";
constexpr std::size_t kMaxFiles = 32;
// Directory sizes come from the input, so reading is capped: at 1 MiB a file takes at most 256
// chunks, and 32 files at most 32 MiB per pass.
constexpr std::uint32_t kMaxReadPerFile = 1u << 20;
constexpr std::uint32_t kChunk = 4096;

class MemoryFile : public File {
 public:
  MemoryFile(Driver* driver, const std::vector<std::uint8_t>& bytes) : File(driver, kArchiveName), bytes_(bytes) {}
  std::uint32_t getSize() override { return static_cast<std::uint32_t>(bytes_.size()); }
  bool acceptRead(std::uint32_t, std::uint32_t, void*) override { return true; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // Refers to the driver's vector instead of copying it, so the driver must outlive the file and
  // the bytes must not be replaced while it is open.
  const std::vector<std::uint8_t>& bytes_;
};

// Serves the input on the thread that queues a read.
class MemoryDriver : public Driver {
 public:
  MemoryDriver() : Driver(4) {}
  void pump() override {}
  File* doOpen(const char* path) override {
    return std::strcmp(path, kArchiveName) == 0 ? new MemoryFile(this, bytes) : nullptr;
  }
  void destroyFile(File* file) override { delete file; }
  // Drains the queue and completes each request before returning, which is why pump has nothing to
  // do.
  void wake() override {
    while (Request* r = takeQueuedRequest()) {
      const auto& b = static_cast<MemoryFile*>(r->file())->bytes();
      std::memcpy(r->buffer(), b.data() + r->offset(), r->size());
      r->complete();
    }
  }

  std::vector<std::uint8_t> bytes;
};

// The mount table must be created before get() is used. The driver is never deleted, as it serves
// every input of the process.
MemoryDriver* setUp() {
  fs::async::MountTable::create();
  auto* driver = new MemoryDriver;
  fs::async::MountTable::get()->mount(driver, "/");
  return driver;
}

// Walks depth first, listing an entry before its children. Paths carry no leading slash: "a", then
// "a/b". Only files count towards the limit, and an overlong path is skipped along with everything
// below it.
void collectFiles(const ga::Directory& dir, const ga::Entry& entry, const std::string& path,
                  std::vector<std::string>* files) {
  for (std::uint32_t i = 0; i < entry.childCount && files->size() < kMaxFiles; ++i) {
    const ga::Entry& child = dir.child(entry, i);
    std::string p = path.empty() ? child.name : path + "/" + child.name;
    if (p.size() >= vel::path::kMaxPath) continue;
    if (child.isFile()) files->push_back(p);
    collectFiles(dir, child, p, files);
  }
}

// The driver must be ready, since root() is dereferenced unchecked.
void readEveryFile(ga::GameArchiveRandomAccessDriver* driver) {
  std::vector<std::string> files;
  collectFiles(driver->directory(), *driver->directory().root(), "", &files);
  std::vector<std::uint8_t> buffer(kChunk);
  for (const std::string& path : files) {
    File* f = driver->open(path.c_str());
    if (!f) continue;
    std::uint32_t size = f->getSize() < kMaxReadPerFile ? f->getSize() : kMaxReadPerFile;
    for (std::uint32_t at = 0; at < size; at += kChunk) {
      // The last chunk is cut to what remains: 10000 bytes read as 4096, 4096 and 1808. A failed
      // read ends this file only, and the file is still closed.
      std::uint32_t n = size - at < kChunk ? size - at : kChunk;
      if (!f->readSync(at, n, buffer.data())) break;
    }
    f->close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryDriver* memory = setUp();
  // The archive driver of the previous input is gone by now, so the bytes can be replaced under
  // the static memory driver.
  memory->bytes.assign(data, data + size);
  for (bool caseSensitive : {false, true}) {
    auto driver = ga::createRandomAccessDriver(4, kArchiveName, caseSensitive);
    if (driver && driver->ready()) readEveryFile(driver.get());
  }
  return 0;
}
