/*
 * Takes the joined handlers through the two stages of loading a level, init and then loaded, and
 * undoes them again. Two flags on each handler record its finished stages, so repeating a stage
 * passes over handlers that have done it, and an undo calls only those that have. InitMap and
 * MapLoaded roll back through ReleaseMap and UnloadMap when a handler refuses. The stages do not
 * check each other's flags, so their order is up to the caller.
 */
#include "app/gprj/hdl_map_init.h"

#include "app/ornp/global_collection.h"

namespace gprj {

namespace {
HDL_MAP_INIT_COLLECTION* gCollection = nullptr;

// A handler that left the list during its own call is gone: after a call the
// collection writes a handler's stage flag only when the walk still stands on it.
bool stayed(const MapInitList::Iterator& it, HDL_MAP_INIT* h) { return it.atItem() && it.item() == h; }
}  // namespace

HDL_MAP_INIT::HDL_MAP_INIT(std::uint32_t order) : SortedHandler(order) { join(this, gCollection); }

HDL_MAP_INIT::~HDL_MAP_INIT() { leave(this, gCollection); }

bool HDL_MAP_INIT::OnInitMap(const char*) { return true; }
void HDL_MAP_INIT::OnReleaseMap() {}
bool HDL_MAP_INIT::OnMapLoaded(const char*) { return true; }
bool HDL_MAP_INIT::IsMapReady() { return true; }
void HDL_MAP_INIT::OnUnloadMap() {}

std::int32_t HDL_MAP_INIT_COLLECTION::InitMap(const char* path) {
  MapInitList::Iterator it;
  list_.registerForward(it);
  for (it = list_.begin(); it.atItem(); ++it) {
    HDL_MAP_INIT* h = it.item();
    if (h->initDone_) continue;
    bool ok = h->OnInitMap(path);
    if (!ok) {
      // The refusing handler's own flag is still false, so it gets no OnReleaseMap: with keys 10,
      // 20 and 30, a refusal at 30 releases 20 and then 10.
      ReleaseMap();
      return kMapInitFailed;
    }
    if (stayed(it, h)) h->initDone_ = true;
  }
  return kMapInitSuccess;
}

void HDL_MAP_INIT_COLLECTION::ReleaseMap() {
  MapInitList::ReverseIterator it;
  list_.registerReverse(it);
  for (it = list_.rbegin(); it.atItem(); --it) {
    HDL_MAP_INIT* h = it.item();
    if (!h->initDone_) continue;
    // Cleared before the call, so the handler is not touched again and may leave the list or be
    // destroyed inside OnReleaseMap.
    h->initDone_ = false;
    h->OnReleaseMap();
  }
}

std::int32_t HDL_MAP_INIT_COLLECTION::MapLoaded(const char* path) {
  MapInitList::Iterator it;
  list_.registerForward(it);
  for (it = list_.begin(); it.atItem(); ++it) {
    HDL_MAP_INIT* h = it.item();
    if (h->loadedDone_) continue;
    bool ok = h->OnMapLoaded(path);
    if (!ok) {
      UnloadMap();
      return kMapInitFailed;
    }
    if (stayed(it, h)) h->loadedDone_ = true;
  }
  return kMapInitSuccess;
}

void HDL_MAP_INIT_COLLECTION::UnloadMap() {
  MapInitList::Iterator it;
  list_.registerForward(it);
  for (it = list_.begin(); it.atItem(); ++it) {
    HDL_MAP_INIT* h = it.item();
    if (!h->loadedDone_) continue;
    h->OnUnloadMap();
    // Here the flag stays set during the call, so IsLoadedDone() still answers true inside
    // OnUnloadMap.
    if (stayed(it, h)) h->loadedDone_ = false;
  }
}

bool HDL_MAP_INIT_COLLECTION::IsMapReady() {
  return !ornp::detail::walkUntil(list_, [](HDL_MAP_INIT* h) { return !h->IsMapReady(); });
}

HDL_MAP_INIT_COLLECTION* getMapInitCollection() { return gCollection; }
bool createMapInitCollection() { return ornp::detail::createGlobal(gCollection); }
void destroyMapInitCollection() { ornp::detail::destroyGlobal(gCollection); }

}  // namespace gprj
