/*
 * Keeps the global list of section importers and finds them by type name. Handlers link themselves
 * in on construction and out on destruction, so the registry has to be created first. Lookups try
 * a small cache of earlier hits before walking the list, and a handler's destructor clears its
 * cache slots so that no stale pointer is returned.
 */
#include "scene/hdl_import.h"

#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "scene/scene_tables.h"

namespace sbf2 {

class _HDL_IMPORT_CLASS_IMP : public ImportHandlerList {
 public:
  static constexpr std::int32_t kCacheSlots = 10;

  void forget(const HDL_IMPORT* handler) {
    for (HDL_IMPORT*& slot : cache)
      if (slot == handler) slot = nullptr;
  }
  void clearCache() {
    for (HDL_IMPORT*& slot : cache) slot = nullptr;
  }

  std::int32_t cursor = 0;
  HDL_IMPORT* cache[kCacheSlots] = {};
};

namespace {

HDL_IMPORT_CLASS* gRegistry = nullptr;

_HDL_IMPORT_CLASS_IMP* registry() { return gRegistry ? gRegistry->implementation() : nullptr; }

}  // namespace

HDL_IMPORT::HDL_IMPORT(const char* typeName) {
  std::size_t length = typeName ? std::strlen(typeName) : 0;
  // A name of exactly kMaxTypeName characters still fits, because the zero-filled array has one
  // more place for the terminator.
  if (length > kMaxTypeName) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "an import handler's type name of %zu characters is refused", length);
    return;
  }
  if (length) std::memcpy(typeName_, typeName, length);
  if (_HDL_IMPORT_CLASS_IMP* r = registry()) {
    r->pushBack(this);
  } else {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "import handler \"%s\" made before the registry", typeName_);
  }
}

HDL_IMPORT::~HDL_IMPORT() {
  if (_HDL_IMPORT_CLASS_IMP* r = registry()) {
    r->remove(this);
    r->forget(this);
  }
}

void HDL_IMPORT::OnFileImported(SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t) {}
void HDL_IMPORT::OnRelease(SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t) {}
void HDL_IMPORT::OnUnloadStart(SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t) {}
void HDL_IMPORT::OnLevelUnload(SBF_LOADER_FAST*) {}

bool HDL_IMPORT_CLASS::createInstance() {
  if (gRegistry) return true;
  HDL_IMPORT_CLASS* made = new (std::nothrow) HDL_IMPORT_CLASS;
  if (!made) return false;
  made->imp_ = new (std::nothrow) _HDL_IMPORT_CLASS_IMP;
  // The destructor accepts a null imp_, so the half-made object can be deleted; gRegistry is set
  // only once both parts exist.
  if (!made->imp_) {
    delete made;
    return false;
  }
  gRegistry = made;
  return true;
}

void HDL_IMPORT_CLASS::destroyInstance() {
  // Handlers destroyed after this find no registry and skip unlinking, which the registry's
  // destructor has already done for them.
  delete gRegistry;
  gRegistry = nullptr;
}

HDL_IMPORT_CLASS* HDL_IMPORT_CLASS::instance() { return gRegistry; }

HDL_IMPORT_CLASS::~HDL_IMPORT_CLASS() {
  if (!imp_) return;
  // Handlers that outlive the registry are let go, not destroyed: they belong to their subsystems.
  while (HDL_IMPORT* h = imp_->head()) imp_->remove(h);
  delete imp_;
}

HDL_IMPORT* findImportHandler(const char* typeName) {
  _HDL_IMPORT_CLASS_IMP* r = registry();
  if (!typeName || !r) return nullptr;
  // A hit here leaves the cursor alone; only a hit in the list takes a slot. Failed lookups are
  // not cached, so a handler registered later under that name is found.
  for (HDL_IMPORT* slot : r->cache)
    if (slot && cstl::compareNoCase(slot->typeName(), typeName) == 0) return slot;
  for (HDL_IMPORT* h = r->head(); h; h = h->nextItem()) {
    if (cstl::compareNoCase(h->typeName(), typeName) != 0) continue;
    r->cache[r->cursor] = h;
    // The slot after 9 is 0 again, so the eleventh stored lookup overwrites the first.
    r->cursor = (r->cursor + 1) % _HDL_IMPORT_CLASS_IMP::kCacheSlots;
    return h;
  }
  return nullptr;
}

void broadcastLevelUnload(SBF_LOADER_FAST* loader) {
  _HDL_IMPORT_CLASS_IMP* r = registry();
  if (!r) return;
  for (HDL_IMPORT* h = r->head(); h;) {
    // The successor is fetched before the call, so a handler may destroy itself in OnLevelUnload;
    // it must not destroy that successor.
    HDL_IMPORT* next = h->nextItem();
    h->OnLevelUnload(loader);
    h = next;
  }
  r->clearCache();
}

std::uint32_t importHandlerCount() { return registry() ? registry()->count() : 0; }

HDL_IMPORT* importHandlerAt(std::uint32_t position) {
  HDL_IMPORT* h = registry() ? registry()->head() : nullptr;
  // Position 0 is the head; a position at or past the count runs off the list and gives null.
  for (; h && position; --position) h = h->nextItem();
  return h;
}

bool isImportHandlerRegistered(const HDL_IMPORT* handler) {
  if (!registry()) return false;
  // Only addresses are compared, so the handler passed in is not dereferenced.
  for (HDL_IMPORT* h = registry()->head(); h; h = h->nextItem())
    if (h == handler) return true;
  return false;
}

}  // namespace sbf2
