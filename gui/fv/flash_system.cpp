/*
 * Connects the game's movie and flash-viewer ports to the movie player. Acquiring a movie takes
 * its records from the cache and wraps them in an instance of its own, which the level then
 * updates and draws through the port. The viewer port forwards drawing to the viewer importer if
 * one exists. The start functions install static port objects, and the stop functions clear them
 * again.
 */
#include "gui/fv/flash_system.h"

#include <new>

#include "game/ports/gui.h"
#include "game/ports/movies.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/fv/flash_movie_import.h"
#include "gui/fv/flash_viewer_import.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_instance.h"

namespace fv {

namespace {

// An instance as the level drives it.
class PortMovie final : public game::ports::Movie {
 public:
  swf::MovieInstance instance;

  void update(float dt) override { instance.update(dt); }
  bool isPlaying() const override { return instance.isPlaying(); }
  // The nested clip of that name shows the frames a to b.
  void playLabel(const char* label, std::int32_t a, std::int32_t b) override {
    instance.playNode(label, a, b, false, nullptr);
  }
  void playLabels(const char* from, const char* to, std::int32_t mode) override {
    instance.playLabels(from, to, mode != 0);
  }
  // By the name of the field's controller.
  void setText(const char* name, const char* text) override { instance.setText(name, text); }
  void render() override { instance.refreshDisplay(); }
};

class PortMovies final : public game::ports::Movies {
 public:
  game::ports::Movie* acquire(const char* name) override {
    swf::FlashInstanceCreationData* movie = swf::MovieCache::exists() ? swf::MovieCache::get()->getMovie(name) : nullptr;
    if (!movie) return nullptr;
    auto* port = new (std::nothrow) PortMovie;
    if (port && port->instance.init(movie)) return port;
    delete port;
    return nullptr;
  }
  void release(game::ports::Movie* movie, const char* name) override {
    // The instance plays from the cached movie's records, so it is deleted before the cache gets
    // its reference back. The cast holds because acquire() hands out only PortMovie objects.
    delete static_cast<PortMovie*>(movie);
    if (swf::MovieCache::exists()) swf::MovieCache::get()->release(name);
  }
  void flushHud() override {
    if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->flush();
  }
};

class PortFlashViewers final : public game::ports::FlashViewers {
 public:
  void render() override {
    if (FlashViewerImport::exists()) FlashViewerImport::get()->render();
  }
};

PortMovies gMovies;
PortFlashViewers gFlashViewers;

}  // namespace

bool startMoviePort() {
  game::ports::installMovies(&gMovies);
  return true;
}

void stopMoviePort() { game::ports::installMovies(nullptr); }

bool startFlashViewers() {
  // The port is installed only after the importer exists, so a failed start leaves nothing to
  // undo.
  if (!FlashMovieImport::create()) return false;
  game::ports::installFlashViewers(&gFlashViewers);
  return true;
}

void stopFlashViewers() {
  // Taken down in the reverse order of the start.
  game::ports::installFlashViewers(nullptr);
  FlashMovieImport::destroy();
}

}  // namespace fv
