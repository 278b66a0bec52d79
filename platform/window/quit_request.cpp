/*
 * Answers whether a quit event is waiting, pumping SDL first so fresh ones count.
 */
#include "platform/window/quit_request.h"

#include <SDL.h>

namespace platform::window {

bool quitRequested() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

}  // namespace platform::window
