/*
 * Turns movie names into file names, loads those files and keeps each accepted movie as a handle
 * with its checked root record. A movie joins the loaded list through keep, called by getMovie and
 * requestAsync when the data is at hand, or by updatePending once a queued loader is done. Both
 * lists are searched from the head by file name. The play list of viewers is walked in list order,
 * and drawing relies on that order being by rising priority.
 */
#include "gui/swf/movie_cache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/mem/allocation.h"
#include "datamng/async_file_loader.h"
#include "fs/drives/drive.h"
#include "fs/drives/system.h"
#include "gui/swf/movie_check.h"
#include "gui/swf/movie_instance.h"
#include "gui/swf/movie_render.h"

namespace swf {

namespace {

using Loader = datamng::AsyncFileLoader;

// A found file's name without its extension, when it fits a name buffer.
bool bareName(const char* found, char (&out)[vel::path::kMaxPath]) {
  std::size_t length = std::strlen(found);
  if (length >= sizeof out) return false;
  std::memcpy(out, found, length + 1);
  // Only the last dot counts: "a.b.dswf" gives "a.b", while ".dswf" gives an empty name, which is
  // refused.
  if (char* dot = std::strrchr(out, '.')) *dot = '\0';
  return out[0] != '\0';
}

}  // namespace

MovieCache::MovieCache() : loadedPool_(mem::getSystemDefaultPool()), pendingPool_(mem::getSystemDefaultPool()) {}

MovieCache::~MovieCache() {
  // Entries go back to their pools in clear, so the pool references are let go only after it.
  destroyViewers();
  clear();
  loadedPool_ = mem::PoolRef();
  pendingPool_ = mem::PoolRef();
}

bool MovieCache::fileNameOf(const char* name, char (&out)[vel::path::kMaxPath]) {
  if (!name || !name[0]) return false;
  // For "hud" the result is "dswf/hud.dswf", 13 characters. snprintf returns the length it wanted,
  // so a value equal to the buffer size already means a cut name, as the terminator needs a byte
  // too.
  int length = std::snprintf(out, sizeof out, kFileFormat, name);
  // A cut name could be another movie's.
  return length > 0 && static_cast<std::size_t>(length) < sizeof out;
}

MovieCache::Loaded* MovieCache::find(const char* fileName) const {
  for (Loaded* e = loaded_.head(); e; e = e->nextItem())
    if (const char* bound = e->handle.getName(); bound && vel::path::compare(bound, fileName) == 0) return e;
  return nullptr;
}

bool MovieCache::isPending(const char* fileName) const {
  for (Pending* p = pending_.head(); p; p = p->nextItem())
    if (vel::path::compare(p->fileName, fileName) == 0) return true;
  return false;
}

FlashInstanceCreationData* MovieCache::rootOf(Loaded* entry) {
  const void* data = entry->handle.get();
  if (data != entry->data) {
    // Noted before the check, so a refused replacement gives null on later calls without being
    // checked and reported again.
    entry->data = data;
    entry->root = data ? loadedMovie(entry->handle) : nullptr;
  }
  return entry->root;
}

MovieCache::Loaded* MovieCache::keep(const datamng::ExtPointerData& handle) {
  FlashInstanceCreationData* root = loadedMovie(handle);
  if (!root) return nullptr;
  auto* entry = new (MEM_NEW_IN(loadedPool_)) Loaded;
  if (!entry) return nullptr;
  entry->handle = handle;
  entry->data = handle.get();
  entry->root = root;
  loaded_.pushBack(entry);
  return entry;
}

void MovieCache::drop(Loaded* entry) {
  loaded_.remove(entry);
  mem::deleteFromPool(entry, loadedPool_, mem::ownCodeAddress());
}

void MovieCache::drop(Pending* entry) {
  // The entry owns its loader, and both were made in the pending pool.
  pending_.remove(entry);
  mem::deleteFromPool(entry->loader, pendingPool_, mem::ownCodeAddress());
  mem::deleteFromPool(entry, pendingPool_, mem::ownCodeAddress());
}

// A pending request for the same name is neither awaited nor cancelled; updatePending later finds
// the movie kept and just drops the request.
FlashInstanceCreationData* MovieCache::getMovie(const char* name) {
  char fileName[vel::path::kMaxPath];
  if (!fileNameOf(name, fileName)) return nullptr;
  if (Loaded* cached = find(fileName)) return rootOf(cached);
  datamng::ExtPointerData handle(fileName);
  if (handle.isEmpty()) return nullptr;
  // The handle is made before the loader and outlives it. Whether the load worked is read from the
  // handle afterwards, not from loadSync.
  if (!handle.isResolved()) {
    Loader loader(fileName, true, true);
    loader.loadSync();
  }
  if (!handle.isResolved()) return nullptr;
  Loaded* entry = keep(handle);
  return entry ? entry->root : nullptr;
}

FlashInstanceCreationData* MovieCache::getLoadedMovie(const char* name) {
  char fileName[vel::path::kMaxPath];
  Loaded* cached = fileNameOf(name, fileName) ? find(fileName) : nullptr;
  return cached ? rootOf(cached) : nullptr;
}

bool MovieCache::contains(const char* name) {
  char fileName[vel::path::kMaxPath];
  return fileNameOf(name, fileName) && find(fileName);
}

void MovieCache::release(const char* name) {
  char fileName[vel::path::kMaxPath];
  if (Loaded* cached = fileNameOf(name, fileName) ? find(fileName) : nullptr) drop(cached);
}

void MovieCache::requestAsync(const char* name) {
  char fileName[vel::path::kMaxPath];
  if (!fileNameOf(name, fileName) || find(fileName) || isPending(fileName)) return;
  datamng::ExtPointerData handle(fileName);
  if (handle.isResolved()) {
    keep(handle);
    return;
  }
  auto* entry = new (MEM_NEW_IN(pendingPool_)) Pending;
  if (!entry) return;
  std::memcpy(entry->fileName, fileName, sizeof fileName);
  entry->loader = new (MEM_NEW_IN(pendingPool_)) Loader(fileName, true, true);
  if (!entry->loader) {
    // Not linked into the pending list yet, so it is deleted directly; drop would try to unlink
    // it.
    mem::deleteFromPool(entry, pendingPool_, mem::ownCodeAddress());
    return;
  }
  pending_.pushBack(entry);
}

// Requests found finished before their step are dropped and the walk goes on. The first one still
// running gets a single update and ends the call, so with three queued the second waits until the
// first is through.
void MovieCache::updatePending() {
  for (Pending* p = pending_.head(); p;) {
    // Read first, because drop deletes p.
    Pending* next = p->nextItem();
    Loader& loader = *p->loader;
    if (loader.state() == Loader::kCreated) loader.start();
    if (loader.state() >= Loader::kDone) {
      drop(p);
      p = next;
      continue;
    }
    loader.update();
    if (loader.state() == Loader::kDone) {
      // Bound before the loader lets its blocks go; a getMovie meanwhile
      // may have kept the movie already.
      datamng::ExtPointerData handle(p->fileName);
      if (!find(p->fileName)) keep(handle);
      drop(p);
    }
    return;
  }
}

void MovieCache::preloadAll(const char* pattern) {
  char search[vel::path::kMaxPath];
  if (!fileNameOf(pattern, search)) return;
  std::unique_ptr<fs::FIND_FILE> found(fs::System::FindFirst(search));
  if (!found) return;
  do {
    char name[vel::path::kMaxPath];
    // getMovie adds the extension again, so it is cut here. Its result is ignored: one refused
    // file does not stop the rest.
    if (bareName(found->GetName(), name)) getMovie(name);
  } while (found->FindNext());
}

void MovieCache::clear() {
  while (Loaded* e = loaded_.head()) drop(e);
  while (Pending* p = pending_.head()) drop(p);
}

void MovieCache::updateViewers(float dt) {
  updatePending();
  // The next viewer is read after the update, so an update must leave its own viewer in the list.
  for (fv::FlashViewer* v = viewers_.head(); v; v = v->nextItem())
    if (!v->doNotTick() && v->instance()) v->instance()->update(dt);
}

void MovieCache::renderViewers(std::uint32_t minPriority, std::uint32_t maxPriority, bool clearPickList) {
  if (clearPickList) PickList::clear();
  for (fv::FlashViewer* v = viewers_.head(); v; v = v->nextItem()) {
    if (v->priority() < minPriority) continue;
    // With a range of 10 to 20, priorities 5, 10, 20 and 30 are skipped, drawn, drawn and the end
    // of the walk.
    if (v->priority() > maxPriority) break;
    if (!v->doNotDraw() && v->instance()) v->instance()->refreshDisplay();
  }
}

void MovieCache::destroyViewers() {
  while (fv::FlashViewer* v = viewers_.head()) {
    viewers_.remove(v);
    delete v;
  }
}

}  // namespace swf
