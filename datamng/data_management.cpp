#include "datamng/data_management.h"

#include "datamng/async_file_loader.h"
#include "datamng/ext_pointer_table.h"
#include "datamng/report.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"

namespace datamng {

namespace {

// Kept until the process ends: blocks of it may be freed as late as that.
mem::PoolRef& commonPool() {
  static mem::PoolRef pool;
  return pool;
}

}  // namespace

bool initialize(const char* rootFolder, std::uint32_t tableNodes, std::size_t commonPoolSize) {
  mem::PoolRef& pool = commonPool();
  if (!pool) pool = mem::createBufferPool(kCommonPoolName, commonPoolSize, mem::getSystemDefaultPool(), true);
  if (!pool) {
    reportError("data management: no memory for the pool \"%s\" of %zu bytes", kCommonPoolName,
                             commonPoolSize);
    return false;
  }
  if (ExtPointerTable::get()) return true;
  auto* table = new (MEM_NEW_IN(pool)) ExtPointerTable(rootFolder, tableNodes, pool);
  if (!table || !table->valid()) {
    reportError("data management: no memory for a name table of %u names", tableNodes);
    mem::deleteFromPool(table, pool, mem::ownCodeAddress());
    return false;
  }
  ExtPointerTable::setGlobal(table);
  return true;
}

void shutdown() {
  ExtPointerTable* table = ExtPointerTable::get();
  // Code that runs while the data unloads finds no table to enter names in.
  ExtPointerTable::setGlobal(nullptr);
  mem::deleteFromPool(table, commonPool(), mem::ownCodeAddress());
}

mem::PoolRef getCommonPool() { return commonPool(); }

ExtPointerData loadNameSync(const char* name) {
  ExtPointerData handle(name);
  AsyncFileLoader loader(name, true, true);
  loader.loadSync();
  return handle;
}

}  // namespace datamng
