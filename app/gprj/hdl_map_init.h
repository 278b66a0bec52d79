#pragma once

#include <cstdint>

#include "app/ornp/sorted_handler.h"

namespace gprj {

class HDL_MAP_INIT;
class HDL_MAP_INIT_COLLECTION;

using MapInitList = ornp::SortedExclusiveBidirectionalList<HDL_MAP_INIT, HDL_MAP_INIT_COLLECTION>;

// Answers of the collection's stages (the level loader's step results).
inline constexpr std::int32_t kMapInitSuccess = 0;
inline constexpr std::int32_t kMapInitFailed = 3;

// Base of every object that takes part in loading and unloading a level. The
// collection remembers which of its stages succeeded and undoes exactly those.
// Handlers join the one global collection; one built while it does not exist
// stays out for its whole life. Destroying a handler undoes nothing.
class HDL_MAP_INIT : public ornp::detail::SortedHandler<HDL_MAP_INIT, HDL_MAP_INIT_COLLECTION> {
 public:
  explicit HDL_MAP_INIT(std::uint32_t order);
  virtual ~HDL_MAP_INIT();

  // The level path is the loader's, such as "scenes/menu/menu.sbf".
  virtual bool OnInitMap(const char* path);
  virtual void OnReleaseMap();
  virtual bool OnMapLoaded(const char* path);
  virtual bool IsMapReady();
  virtual void OnUnloadMap();

  bool IsInitDone() const { return initDone_; }
  bool IsLoadedDone() const { return loadedDone_; }

 private:
  friend class HDL_MAP_INIT_COLLECTION;
  bool initDone_ = false;
  bool loadedDone_ = false;
};

class HDL_MAP_INIT_COLLECTION : public ornp::detail::SortedCollection<HDL_MAP_INIT, HDL_MAP_INIT_COLLECTION> {
 public:
  virtual ~HDL_MAP_INIT_COLLECTION() = default;

  // Ascending keys over the handlers not yet initialised; the first failure
  // releases those initialised so far and answers kMapInitFailed.
  std::int32_t InitMap(const char* path);
  // Descending keys.
  void ReleaseMap();
  // Ascending keys over the handlers not yet loaded; the first failure
  // unloads those loaded so far and answers kMapInitFailed.
  std::int32_t MapLoaded(const char* path);
  // Ascending keys.
  void UnloadMap();
  bool IsMapReady();
};

HDL_MAP_INIT_COLLECTION* getMapInitCollection();
bool createMapInitCollection();
void destroyMapInitCollection();

}  // namespace gprj
