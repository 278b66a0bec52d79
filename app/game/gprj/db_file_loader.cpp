/*
 * Makes the loader class if there is none, builds a scene loader in a block of the default pool
 * and keeps stepping it until the load ends.
 */
#include "app/game/gprj/db_file_loader.h"

#include "core/mem/allocation.h"
#include "scene/loader_class.h"

namespace gprj {

DB_FILE_LOADER::DB_FILE_LOADER(const char* path) {
  if (!sbf2::LOADER_CLASS::instance()) sbf2::LOADER_CLASS::createInstance(0);
  void* block = mem::allocate(sizeof(sbf2::SBF_LOADER_FAST), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool(), 16);
  // The holder then exists with a null loader, which its users have to expect.
  if (!block) return;
  loader = new (block) sbf2::SBF_LOADER_FAST(0, 0);
  waitForLoad(*loader, loader->LoadPrimarySBF(path, nullptr, 0));
}

DB_FILE_LOADER::~DB_FILE_LOADER() {
  mem::deleteFromPool(loader, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  sbf2::LOADER_CLASS::destroyInstance();
}

}  // namespace gprj
