/*
 * Decides whether loaded data can be played as a movie and returns its root record. loadedMovie
 * takes the block behind a handle, confirms that it is a relocated image and looks up the root in
 * it; checkMovie then runs a MovieCheck over that root. The check follows display lists down from
 * the root movie, then does the same for the characters of the node list. All these walks share
 * one map of visited characters, and the first broken rule is logged and ends the check.
 */
#include "gui/swf/movie_check.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "datamng/ext_pointer_entry.h"
#include "datamng/provider_block.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "gui/swf/charaster.h"

namespace swf {

namespace {

// Serves one run: the map of visited characters is never emptied, and the image, the root and the
// name are referred to, not copied, so they must outlive the check.
class MovieCheck {
 public:
  MovieCheck(const datacompile::ImageRelocator& image, const FlashInstanceCreationData& root, const char* name)
      : image_(image), root_(root), name_(name ? name : "") {}

  bool run() {
    Charaster* rootCharacter = root_.character;
    if (!rootCharacter || !rootCharacter->asMovie()) return refuse("its root record shows no movie");
    if (!character(rootCharacter, 0)) return false;
    bool shown = false;
    std::uint32_t left = root_.nodes.count();
    // Must come before the loop below, which goes by the count and reads each node without a null
    // test.
    if (!listEnds(root_.nodes, "node")) return false;
    for (FlashInstanceCreationData* node = root_.nodes.head(); left > 0; node = node->nextItem(), --left) {
      if (node->character == rootCharacter) shown = true;
      // A character already met under the root movie is answered from the map; one that only a
      // node shows is walked here from depth 0.
      if (node->character && !character(node->character, 0)) return false;
    }
    if (!shown) return refuse("its node list does not show the root movie");
    return listEnds(root_.controllers, "controller");
  }

 private:
  // kOpen marks a character whose contents are still being walked, kDone one whose walk has ended.
  enum class Walk { kOpen, kDone };

  // The result is false in every case, so a rule can report and fail in one return statement. The
  // text is cut to 255 characters. The format is argument 2 because the hidden this is argument 1.
  [[gnu::format(printf, 2, 3)]] bool refuse(const char* format, ...) {
    char why[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    vel::logSinkf(vel::MSG_ERROR, "swf", "Movie \"%s\" refused: %s", name_, why);
    return false;
  }

  static const char* nameOf(const Charaster& c) { return c.name ? c.name : "(unnamed)"; }

  // Walks that trust the count must meet the tail after exactly count items.
  template <typename T, typename C>
  bool listEnds(const cstl::ExclusiveBidirectionalList<T, C>& list, const char* what) {
    const T* item = list.head();
    const T* last = nullptr;
    // Counting the steps makes a looped list end too: a ring of three with a count of 3 leaves
    // item non-null after the loop and is refused. With a count of 0, head and tail must both be
    // null.
    for (std::uint32_t i = 0; i < list.count(); ++i) {
      if (!item) return refuse("its %s list ends before its count", what);
      last = item;
      item = item->nextItem();
    }
    if (item || last != list.tail()) return refuse("its %s list runs past its count", what);
    return true;
  }

  bool slice(const Charaster& c, std::int32_t offset, std::size_t size, std::size_t alignment) {
    // The sum is made in 64 bits. An offset of 24 and a size of 16 need a block of at least 40
    // bytes. A negative offset could wrap round to a small end, hence its own test. Alignment is
    // tested on the offset alone, which holds for the address because MovieInstance::init asks for
    // a block aligned to 16.
    std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    if (offset < 0 || end > root_.instanceBlockSize || static_cast<std::uint64_t>(offset) % alignment != 0)
      return refuse("the instance data of %s \"%s\" lies outside the instance block", c.typeName(), nameOf(c));
    return true;
  }

  // Meeting a kOpen character means that the walk has come back to it from inside, as when A shows
  // B and B shows A. A character merely shown in two places is kDone the second time and passes
  // without another walk. Kinds other than movie, shape and text have no rule here.
  bool character(Charaster* c, std::uint32_t depth) {
    auto [at, fresh] = walked_.try_emplace(c, Walk::kOpen);
    if (!fresh) return at->second == Walk::kDone || refuse("movie \"%s\" contains itself", nameOf(*c));
    bool ok = true;
    if (Movie* m = c->asMovie())
      ok = movie(*m, depth);
    else if (Shape* s = c->asShape())
      ok = shape(*s);
    else if (Text* t = c->asText())
      ok = slice(*t, t->instanceOffset, sizeof(TextSlice), alignof(TextSlice)) &&
           (!t->style || t->style->capacity == 0 || t->style->items ||
            refuse("text \"%s\" lacks its style values", nameOf(*t)));
    // Looked up afresh, since the walk in between may have grown the map and made the iterator
    // invalid. A failed character gets the mark as well, but its false result ends the whole check
    // before the mark is read.
    walked_[c] = Walk::kDone;
    return ok;
  }

  bool movie(Movie& m, std::uint32_t depth) {
    // The root movie is at depth 0, so a movie first reached at depth 257 is refused. This also
    // bounds the recursion between character and movie.
    if (depth > kMaxMovieNesting) return refuse("its movies nest deeper than %u", kMaxMovieNesting);
    if (m.frameCount == 0 || !m.frames) return refuse("movie \"%s\" has no frames", nameOf(m));
    // NaN would pass the comparison with 0, so the finite test is needed beside it.
    if (!std::isfinite(m.frameDuration) || m.frameDuration <= 0)
      return refuse("movie \"%s\" has a frame duration that is not above 0", nameOf(m));
    if (!slice(m, m.instanceOffset, sizeof(MovieSlice), alignof(MovieSlice))) return false;
    for (std::uint32_t f = 0; f < m.frameCount; ++f) {
      // A new set for each frame: only an entry repeated within one list shows a loop, while two
      // frames may share entries.
      std::unordered_set<const RenderChar*> entries;
      for (RenderChar* e = m.frames[f].displayList; e; e = e->next) {
        if (!entries.insert(e).second) return refuse("a display list of movie \"%s\" has no end", nameOf(m));
        if (!e->character || !e->colorTransform)
          return refuse("a display-list entry of movie \"%s\" lacks its character or colour", nameOf(m));
        if (!character(e->character, depth + 1)) return false;
      }
    }
    return true;
  }

  bool shape(Shape& s) {
    if (!slice(s, s.instanceOffset, sizeof(ShapeSlice), alignof(ShapeSlice))) return false;
    if (s.simpleShapeCount > 0 && !s.simpleShapes) return refuse("shape \"%s\" lacks its parts", nameOf(s));
    for (std::uint32_t i = 0; i < s.simpleShapeCount; ++i) {
      const Shape::SimpleShape& part = s.simpleShapes[i];
      if (part.triangleCount > Shape::kMaxTriangles)
        return refuse("shape \"%s\" has a part of %u triangles, more than %u", nameOf(s), part.triangleCount,
                      Shape::kMaxTriangles);
      // A part with no triangles may have a null vertex pointer.
      if (part.triangleCount > 0 && !verticesInImage(part))
        return refuse("the vertices of shape \"%s\" lie outside the image", nameOf(s));
    }
    return true;
  }

  // The relocator saw one vertex behind the pointer; a part has three a triangle.
  bool verticesInImage(const Shape::SimpleShape& part) {
    // Compared as integers, because the pointer may not belong to the image at all. An address
    // below the start is refused before the subtraction could wrap.
    auto first = reinterpret_cast<std::uintptr_t>(part.vertices);
    auto start = reinterpret_cast<std::uintptr_t>(image_.image());
    if (!part.vertices || first < start) return false;
    std::uint64_t at = first - start;
    // Two triangles ask for six vertices, k from 0 to 5. The 3ull keeps the product in 64 bits.
    // The end of the image is not compared here; objectAt has to confirm a vertex at each place.
    for (std::uint64_t k = 0; k < 3ull * part.triangleCount; ++k)
      if (!image_.objectAt<Shape::Vertex>(at + k * sizeof(Shape::Vertex))) return false;
    return true;
  }

  const datacompile::ImageRelocator& image_;
  const FlashInstanceCreationData& root_;
  const char* name_;
  std::unordered_map<const Charaster*, Walk> walked_;
};

}  // namespace

bool checkMovie(const datacompile::ImageRelocator& image, const FlashInstanceCreationData& root, const char* name) {
  return MovieCheck(image, root, name).run();
}

FlashInstanceCreationData* loadedMovie(const datamng::ExtPointerData& handle) {
  if (!handle.isResolved()) return nullptr;
  const char* name = handle.getName() ? handle.getName() : "(static)";
  // A static handle leaves the block null and is therefore refused below.
  const datamng::ProviderBlock* block = handle.isStatic() ? nullptr : handle.entry()->resolveBlock();
  datacompile::ImageRelocator image;
  // The tests run left to right, so the data is inspected only once the tag and the relocated flag
  // are right.
  if (!block || block->tag != datamng::kImageTag || !block->relocated || !image.inspect(block->data, block->size)) {
    vel::logSinkf(vel::MSG_ERROR, "swf", "Movie \"%s\" refused: it is not a loaded image", name);
    return nullptr;
  }
  auto* root = image.objectAt<FlashInstanceCreationData>(std::uint64_t{block->rootOffset});
  if (!root) {
    vel::logSinkf(vel::MSG_ERROR, "swf", "Movie \"%s\" refused: its root is not a movie record", name);
    return nullptr;
  }
  // The record lies in the loaded data, so whoever uses it must keep a handle to that data, as
  // MovieCache does beside its root pointer.
  return checkMovie(image, *root, name) ? root : nullptr;
}

}  // namespace swf

// Every record of a movie image, in the type table before the first movie
// loads; beside the check, which every loader of movies links.
DATACOMPILE_REGISTER(swf::Charaster);
DATACOMPILE_REGISTER(swf::Movie);
DATACOMPILE_REGISTER(swf::Shape);
DATACOMPILE_REGISTER(swf::Text);
DATACOMPILE_REGISTER(swf::Sound);
DATACOMPILE_REGISTER(swf::Frame);
DATACOMPILE_REGISTER(swf::FlashInstanceCreationData);
DATACOMPILE_REGISTER(swf::Shape::SimpleShape);
DATACOMPILE_REGISTER(swf::Rect);
DATACOMPILE_REGISTER(swf::RenderChar);
DATACOMPILE_REGISTER(swf::Shape::Vertex);
DATACOMPILE_REGISTER(swf::MovieControllerData);
DATACOMPILE_REGISTER(swf::LabelControllerData);
DATACOMPILE_REGISTER(swf::Matrix);
DATACOMPILE_REGISTER(swf::ColorTransform);
DATACOMPILE_REGISTER(swf::Shape::Texture);
DATACOMPILE_REGISTER(datamng::ExtPointerData);
// Each instance of the list-item template is a type of its own, so every record kind linked this
// way needs its own line.
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<swf::FlashInstanceCreationData, swf::FlashInstanceCreationData>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<swf::MovieControllerData, swf::MovieControllerData>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalListItem<swf::LabelControllerData, swf::LabelControllerData>);
// The generic instances over char that movie records share with other data
// register with the compiled-data library and the external-data handles.
