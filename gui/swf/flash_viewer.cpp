/*
 * Ties a viewer to an instance of a cached movie and keeps it at its place in the cache's play
 * list. setMovie clears the old state before it builds the new, and a viewer joins the list only
 * once its instance has initialised.
 */
#include "gui/swf/flash_viewer.h"

#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_instance.h"

namespace fv {

void FlashViewerList::insertSorted(FlashViewer* viewer) {
  // Skips equal priorities too: a 100 added to 50, 100, 200 lands just before the 200.
  FlashViewer* after = head();
  while (after && after->priority() <= viewer->priority()) after = after->nextItem();
  insert(after ? find(after) : end(), viewer);
}

FlashViewer::FlashViewer(const char* name) { setMovie(name); }

void FlashViewer::setMovie(const char* name) {
  // This also resets the priority, so setPriority has to come after setMovie.
  release();
  swf::MovieCache* cache = swf::MovieCache::get();
  swf::FlashInstanceCreationData* movie = cache ? cache->getMovie(name) : nullptr;
  if (!movie) return;
  instance_ = new swf::MovieInstance;
  if (!instance_->init(movie)) {
    delete instance_;
    instance_ = nullptr;
    return;
  }
  if (!instance_->isPlaying()) instance_->play(0, 0, true);
  cache->viewers().insertSorted(this);
}

void FlashViewer::setPriority(std::uint32_t priority) {
  priority_ = priority;
  if (swf::MovieCache* cache = swf::MovieCache::get()) {
    // Taken out first, then inserted behind viewers of equal priority.
    cache->viewers().remove(this);
    cache->viewers().insertSorted(this);
  }
}

void FlashViewer::release() {
  if (instance_) {
    instance_->release();
    delete instance_;
    instance_ = nullptr;
  }
  doNotTick_ = 0;
  doNotDraw_ = 0;
  priority_ = kDefaultPriority;
  if (swf::MovieCache* cache = swf::MovieCache::get()) cache->viewers().remove(this);
}

}  // namespace fv
