#pragma once

namespace fv {

// The game world's movie port over the movie cache the game's subsystem
// creation makes: the level's movies are instances of cached movies.
bool startMoviePort();
void stopMoviePort();

// The importer of flash movie sections, with the frame's flash-viewer half of
// the GUI port over the render hook of the flash viewer importer, which the
// game's subsystem creation makes.
// False when the importer cannot be made.
bool startFlashViewers();
void stopFlashViewers();

}  // namespace fv
