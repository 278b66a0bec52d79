#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/image/image_relocator.h"
#include "gui/swf/records.h"

// What a loaded movie must satisfy before it plays. The relocator has put
// every pointer of the image on an object of its type; these are the rules
// the player's walks rely on beyond that: every movie has a frame and a
// finite positive frame duration, display lists and record lists end, a
// simple shape fits the draw's scratch, every slice reachable from the root
// lies inside the instance block, no movie contains itself, and the root
// record's node list shows the root movie.
namespace swf {

// The walks of a movie recurse once a level of nesting.
inline constexpr std::uint32_t kMaxMovieNesting = 256;

// The root record of a loaded movie file; null, reported, when the handle's
// data is not the relocated image of a movie or the movie breaks a rule.
FlashInstanceCreationData* loadedMovie(const datamng::ExtPointerData& handle);

// The rules alone, on the root record of a relocated image; the name is the
// report's.
bool checkMovie(const datacompile::ImageRelocator& image, const FlashInstanceCreationData& root, const char* name);

}  // namespace swf
