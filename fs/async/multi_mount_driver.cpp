#include "fs/async/multi_mount_driver.h"

namespace fs::async::multimount::detail {

File* openFirst(const cstl::RefPtr<Driver>* drivers, std::size_t count, const char* path) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!drivers[i]) continue;
    // The inner driver's open counts the file on that driver.
    if (File* file = drivers[i]->open(path)) return file;
  }
  return nullptr;
}

void pumpAll(const cstl::RefPtr<Driver>* drivers, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (drivers[i]) drivers[i]->pump();
}

}  // namespace fs::async::multimount::detail
