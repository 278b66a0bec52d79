#pragma once

namespace datacompile {
class ImageRelocator;
}

namespace sound::engine {

struct Project;

// Whether the nodes of a relocated project can be walked and played: every
// parent, child and player item is a node the project lists, every item is
// an audio resource, no parent chain comes back to where it started and no
// node plays itself through its items or blended children. Reports the
// first fault against path.
bool acceptSoundTree(const Project& project, const datacompile::ImageRelocator& image, const char* path);

}  // namespace sound::engine
