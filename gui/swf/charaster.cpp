/*
 * Gives the characters of a movie their default behaviour, state offsets, set-up and tear-down,
 * hit tests, name lookup and destruction. Calls that touch state receive an instance's data block
 * and find the character's slice at its offset, so offsets must be assigned before a block is
 * used. A movie passes set-up, release, hit tests and lookups down through its frames' display
 * lists. Kinds that keep no state inherit base methods that do nothing.
 */
#include "gui/swf/charaster.h"

#include <cstring>

#include "datacompile/block/block.h"

namespace swf {

namespace {

// Takes a pointer to const because owned names are held as const char*; null is ignored.
void freeOwned(const void* block) {
  if (block) datacompile::freeBlock(const_cast<void*>(block));
}

// Stores the offset once; the caller adds the size to its running total.
std::uint32_t assignOnce(std::int32_t* field, std::int32_t offset, std::uint32_t size) {
  // A character can be reached through several placements, but takes space once. With a running
  // total of 32, a shape gets offset 32 and returns 16, making 48; on the next visit it returns 0
  // and the total stays 48.
  if (*field != kNoInstanceOffset) return 0;
  *field = offset;
  return size;
}

// The edges count as inside. A box still all zero, as in a fresh block, contains only the point
// (0, 0).
bool inBox(float x, float y, float minX, float minY, float maxX, float maxY) {
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

}  // namespace

std::uint32_t Charaster::assignInstanceOffset(std::int32_t) { return 0; }
void Charaster::initInstance(std::byte*) {}
void Charaster::releaseInstance(std::byte*) {}
Charaster* Charaster::hitTest(float, float, std::byte*) { return nullptr; }
Charaster::~Charaster() { freeOwned(name); }
Charaster* Charaster::findByName(std::byte*, const char* wanted) { return nameIs(wanted) ? this : nullptr; }
Movie* Charaster::asMovie() { return nullptr; }
Shape* Charaster::asShape() { return nullptr; }
Text* Charaster::asText() { return nullptr; }
Sound* Charaster::asSound() { return nullptr; }
void* Charaster::asFurtherKind() { return nullptr; }
void* Charaster::asOtherKind() { return nullptr; }
Charaster* Charaster::asCharaster() { return this; }
const char* Charaster::typeName() const { return kRttiName; }
void Charaster::hook(void*, void*) {}

// Null on either side is no match, which also keeps strcmp from being given a null pointer.
bool Charaster::nameIs(const char* wanted) const { return name && wanted && std::strcmp(name, wanted) == 0; }

Charaster* NullCharaster::hitTest(float, float, std::byte*) { return nullptr; }
const char* NullCharaster::typeName() const { return kRttiName; }

std::uint32_t Movie::assignInstanceOffset(std::int32_t offset) {
  // Covers this movie's own 32 bytes only; the characters in its frames are not visited here.
  return assignOnce(&instanceOffset, offset, sizeof(MovieSlice));
}

void Movie::initInstance(std::byte* data) {
  MovieSlice& s = slice(data);
  // A movie placed in several frames is reached once per placement; without this check a later
  // visit would repeat the whole walk. The zero-filled block makes the first visit pass.
  if (s.initialised) return;
  s.currentFrame = 0;
  s.endFrame = 0;
  s.loop = 0;
  s.playing = 0;
  s.startFrame = 0;
  s.elapsed = 0;
  s.frameDuration = frameDuration;
  for (std::uint32_t f = 0; f < frameCount; ++f)
    for (RenderChar* e = frames[f].displayList; e; e = e->next) e->character->initInstance(data);
  s.initialised = 1;
}

void Movie::releaseInstance(std::byte* data) {
  MovieSlice& s = slice(data);
  if (!s.initialised) return;
  // The test runs before the decrement, so three frames go 2, 1, 0 and none are visited for a
  // count of 0, without the unsigned index wrapping inside the loop. Entries within a frame still
  // go first to last.
  for (std::uint32_t f = frameCount; f-- > 0;)
    for (RenderChar* e = frames[f].displayList; e; e = e->next) e->character->releaseInstance(data);
  // Makes a repeated release return early and lets initInstance set the slice up again.
  s.initialised = 0;
}

Charaster* Movie::hitTest(float x, float y, std::byte* data) {
  // As unsigned, a negative frame becomes a huge number, so the one comparison below rejects it
  // along with frames past the end and empty movies.
  std::uint32_t current = static_cast<std::uint32_t>(slice(data).currentFrame);
  if (current >= frameCount) return nullptr;
  Charaster* top = nullptr;
  // No early exit: later entries are drawn on top, so the last hit wins.
  for (RenderChar* e = frames[current].displayList; e; e = e->next)
    if (Charaster* hit = e->character->hitTest(x, y, data)) top = hit;
  return top;
}

// Depth first, in frame and then display order; with duplicate names the first one met is
// returned.
Charaster* Movie::findByName(std::byte* data, const char* wanted) {
  if (nameIs(wanted)) return this;
  for (std::uint32_t f = 0; f < frameCount; ++f)
    for (RenderChar* e = frames[f].displayList; e; e = e->next)
      if (Charaster* found = e->character->findByName(data, wanted)) return found;
  return nullptr;
}

Movie* Movie::asMovie() { return this; }
const char* Movie::typeName() const { return kRttiName; }

Shape::~Shape() {
  for (std::uint32_t i = 0; simpleShapes && i < simpleShapeCount; ++i) {
    freeOwned(simpleShapes[i].vertices);
    if (Texture* t = simpleShapes[i].texture) {
      // Freeing the block runs no destructor, so the texture's handle is destroyed explicitly
      // first.
      t->~Texture();
      freeOwned(t);
    }
  }
  freeOwned(simpleShapes);
}

std::uint32_t Shape::assignInstanceOffset(std::int32_t offset) {
  return assignOnce(&instanceOffset, offset, sizeof(ShapeSlice));
}

Charaster* Shape::hitTest(float x, float y, std::byte* data) {
  const ShapeSlice& s = slice(data);
  return inBox(x, y, s.minX, s.minY, s.maxX, s.maxY) ? this : nullptr;
}

Shape* Shape::asShape() { return this; }
const char* Shape::typeName() const { return kRttiName; }

Text::~Text() {
  freeOwned(fontName);
  if (style) {
    // The items go first, as their pointer is stored in the style block.
    freeOwned(style->items);
    freeOwned(style);
  }
}

std::uint32_t Text::assignInstanceOffset(std::int32_t offset) {
  return assignOnce(&instanceOffset, offset, sizeof(TextSlice));
}

Charaster* Text::hitTest(float x, float y, std::byte* data) {
  const TextSlice& s = slice(data);
  return inBox(x, y, s.hitMinX, s.hitMinY, s.hitMaxX, s.hitMaxY) ? this : nullptr;
}

Text* Text::asText() { return this; }
const char* Text::typeName() const { return kRttiName; }

Sound::~Sound() { freeOwned(data); }
Charaster* Sound::hitTest(float, float, std::byte*) { return nullptr; }
Sound* Sound::asSound() { return this; }
const char* Sound::typeName() const { return kRttiName; }

}  // namespace swf
