#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "core/mem/pool.h"
#include "core/vel/path.h"
#include "datamng/ext_pointer_data.h"
#include "gui/swf/flash_viewer.h"
#include "gui/swf/records.h"

namespace datamng {
class AsyncFileLoader;
}

namespace swf {

// The movies of the program, each loaded once and shared by every instance:
// "dswf/NAME.dswf" through the data-file loader, checked before it is kept.
// A name is absent, pending (a background load asked for) or loaded. The
// cache also keeps the play list of free-standing viewers, ordered by
// priority. Main thread only.
class MovieCache : public cstl::Singleton<MovieCache> {
 public:
  static constexpr const char* kFileFormat = "dswf/%s.dswf";

  MovieCache();
  MovieCache(const MovieCache&) = delete;
  MovieCache& operator=(const MovieCache&) = delete;
  // The viewers first, whose instances show cached movies.
  ~MovieCache();

  // The cached movie, else loaded now and kept; null for a null or empty
  // name, a name whose file name does not fit, a file that does not load
  // and a movie that is refused. Nothing is kept after a failure.
  FlashInstanceCreationData* getMovie(const char* name);
  // Never loads.
  FlashInstanceCreationData* getLoadedMovie(const char* name);
  bool contains(const char* name);
  // Live instances do not keep the movie: release them first.
  void release(const char* name);
  // Loaded at once when another user has loaded the file; else loaded later,
  // one loader step per updatePending, in request order. A name loaded or
  // pending already is left as it is.
  void requestAsync(const char* name);
  void updatePending();
  // Every "dswf/PATTERN.dswf" the drives' file search finds, by getMovie.
  void preloadAll(const char* pattern);
  // Every loaded entry and every pending load.
  void clear();

  // One background step, then each viewer's instance ticked.
  void updateViewers(float dt);
  // The viewers of priority min to max (unsigned) at their screen rectangles.
  void renderViewers(std::uint32_t minPriority, std::uint32_t maxPriority, bool clearPickList);
  // Every viewer of the play list unlinked and deleted.
  void destroyViewers();
  fv::FlashViewerList& viewers() { return viewers_; }

  std::uint32_t loadedCount() const { return loaded_.count(); }
  std::uint32_t pendingCount() const { return pending_.count(); }

 private:
  struct Loaded : cstl::ExclusiveBidirectionalList<Loaded, MovieCache>::Item {
    datamng::ExtPointerData handle;
    // The handle's data when it was checked, and its movie.
    const void* data = nullptr;
    FlashInstanceCreationData* root = nullptr;
  };
  struct Pending : cstl::ExclusiveBidirectionalList<Pending, MovieCache>::Item {
    datamng::AsyncFileLoader* loader = nullptr;
    char fileName[vel::path::kMaxPath] = {};
  };

  // False when the name is empty or its file name does not fit.
  static bool fileNameOf(const char* name, char (&out)[vel::path::kMaxPath]);
  Loaded* find(const char* fileName) const;
  // Checked again when the handle's data has changed since (a replacement).
  static FlashInstanceCreationData* rootOf(Loaded* entry);
  bool isPending(const char* fileName) const;
  // A loaded entry over a resolved handle whose movie passes the checks.
  Loaded* keep(const datamng::ExtPointerData& handle);
  void drop(Loaded* entry);
  void drop(Pending* entry);

  fv::FlashViewerList viewers_;
  cstl::ExclusiveBidirectionalList<Loaded, MovieCache> loaded_;
  mem::PoolRef loadedPool_;
  cstl::ExclusiveBidirectionalList<Pending, MovieCache> pending_;
  mem::PoolRef pendingPool_;
};

}  // namespace swf
