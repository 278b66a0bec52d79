#pragma once

#include <map>
#include <string>

#include "core/cstl/ref_object.h"
#include "fs/async/driver.h"

// Files held in memory, mounted at the root of the tree for one test.
namespace nettest {

class MemoryDriver : public fs::async::Driver {
 public:
  MemoryDriver() : Driver(4) {}
  void pump() override { serve(); }
  void wake() override { serve(); }
  fs::async::File* doOpen(const char* path) override;
  void destroyFile(fs::async::File* file) override;

  std::map<std::string, std::string> files;  // by path without the leading "/"

 private:
  void serve();
};

// Creates the mount table with the driver at "/" and destroys it again.
class MemoryMount {
 public:
  MemoryMount();
  ~MemoryMount();
  MemoryMount(const MemoryMount&) = delete;
  MemoryMount& operator=(const MemoryMount&) = delete;
  void add(const std::string& path, const std::string& text) { driver_->files[path] = text; }

 private:
  MemoryDriver* driver_;
};

}  // namespace nettest
