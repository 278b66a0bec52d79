/*
 * Turns a parsed description into the player's records, then into an image block, a data file or
 * the two scene sections. Builder makes the characters first and links them through display lists
 * and the root record afterwards, looking ids up in maps that point into the BuiltMovie. Those
 * links are plain addresses, so the BuiltMovie must outlive the image writing, where addresses
 * become offsets. Problems are collected as text, and a grown problem list means failure. The
 * output functions expect a movie for which buildMovie returned true.
 */
#include "tools/moviec/movie_builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "datacompile/block/block.h"
#include "gui/fv/flash_viewer_data.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace moviec {

namespace {

// An empty name becomes a null pointer, so a description that leaves a name out and one that gives
// an empty name produce the same record.
char* ownedName(const std::string& name) { return name.empty() ? nullptr : datacompile::copyString(name.c_str()); }

class Builder {
 public:
  Builder(const MovieSource& s, BuiltMovie* out, Problems* p) : s_(s), out_(out), p_(p) {}

  // The problem list may already hold lines from earlier work, so success is judged by whether it
  // grew here, not by whether it is empty.
  bool run() {
    std::size_t before = p_->lines().size();
    // Characters are made before frames are filled, so a placement may name a character defined
    // further down in the description.
    for (const std::string& id : s_.order) define(id);
    for (const std::string& id : s_.order)
      if (s_.movies.count(id)) frames(id);
    // Unknown ids in frames are gathered over the whole description before stopping here. The
    // checks below follow the display lists and need them complete.
    if (p_->lines().size() != before) return false;
    for (const auto& [id, movie] : movies_)
      if (containsItself(movie, id)) return false;
    if (!rootRecord()) return false;
    assignOffsets();
    // rootRecord returns true even after an unknown node or a controller without a text; comparing
    // the count again turns those into a failure.
    return p_->lines().size() == before;
  }

 private:
  // An id lives in just one of the three source maps, because the parser refuses a second
  // definition. An id that is neither shape nor text must therefore be a movie, and at() would
  // throw otherwise.
  void define(const std::string& id) {
    if (auto shape = s_.shapes.find(id); shape != s_.shapes.end()) return defineShape(id, shape->second);
    if (auto text = s_.texts.find(id); text != s_.texts.end()) return defineText(id, text->second);
    const MovieDef& d = s_.movies.at(id);
    auto m = std::make_unique<swf::Movie>();
    m->name = ownedName(d.name);
    // A movie without a positive duration of its own takes the one of the description.
    m->frameDuration = d.duration > 0 ? d.duration : s_.duration;
    characters_[id] = m.get();
    movies_[id] = m.get();
    out_->movies.push_back(std::move(m));
  }

  void defineShape(const std::string& id, const ShapeDef& d) {
    auto shape = std::make_unique<swf::Shape>();
    shape->name = ownedName(d.name);
    // Parts past the draw's limit are cut into several simple shapes.
    std::vector<std::pair<const PartDef*, std::size_t>> pieces;
    // With a limit of N triangles, a part of 2N+1 triangles gives pieces that start at triangles
    // 0, N and 2N, the last holding one triangle. A part without points gives no piece.
    for (const PartDef& part : d.parts) {
      std::size_t triangles = part.points.size() / 3;
      for (std::size_t first = 0; first < triangles; first += swf::Shape::kMaxTriangles) pieces.push_back({&part, first});
    }
    if (!pieces.empty()) {
      shape->simpleShapes =
          static_cast<swf::Shape::SimpleShape*>(datacompile::allocZeroed(pieces.size(), sizeof(swf::Shape::SimpleShape)));
      shape->simpleShapeCount = static_cast<std::uint32_t>(pieces.size());
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const PartDef& part = *pieces[i].first;
      std::size_t first = pieces[i].second;
      std::size_t n = std::min<std::size_t>(swf::Shape::kMaxTriangles, part.points.size() / 3 - first);
      // The array is raw zeroed memory, so each element is constructed in place before its fields
      // are set.
      swf::Shape::SimpleShape& simple = *new (&shape->simpleShapes[i]) swf::Shape::SimpleShape;
      simple.color = part.color;
      simple.triangleCount = static_cast<std::uint32_t>(n);
      simple.vertices = static_cast<swf::Shape::Vertex*>(datacompile::allocBlock(3 * n * sizeof(swf::Shape::Vertex)));
      for (std::size_t k = 0; k < 3 * n; ++k) {
        // Points lie three to a triangle, so a piece that starts at triangle first reads from
        // point 3 * first.
        const PointDef& p = part.points[3 * first + k];
        new (&simple.vertices[k]) swf::Shape::Vertex{p.x, p.y, p.u, p.v};
      }
      if (!part.texture.empty()) {
        // Each piece has a texture record of its own, so a part cut into three pieces adds three
        // entries with the same texture name. The address of the handle is kept because movieBlock
        // later looks up its offset in the image.
        simple.texture = new (datacompile::allocBlock(sizeof(swf::Shape::Texture))) swf::Shape::Texture;
        out_->textures.push_back({&simple.texture->handle, part.texture});
      }
    }
    characters_[id] = shape.get();
    out_->shapes.push_back(std::move(shape));
  }

  void defineText(const std::string& id, const TextDef& d) {
    auto text = std::make_unique<swf::Text>();
    // A text's name field carries its initial text, not its id; the id serves just for lookups
    // while building.
    text->name = ownedName(d.text);
    text->fontName = ownedName(d.font);
    text->fontSize = d.size;
    text->color = d.color;
    text->horizontalAlignment = d.horizontal;
    text->verticalAlignment = d.vertical;
    if (d.hasParams) {
      text->style = new (datacompile::allocBlock(sizeof(swf::Text::StyleParameters))) swf::Text::StyleParameters;
      text->style->capacity = static_cast<std::uint32_t>(d.params.size());
      text->style->items = static_cast<float*>(datacompile::allocBlock(d.params.size() * sizeof(float)));
      std::copy(d.params.begin(), d.params.end(), text->style->items);
    }
    characters_[id] = text.get();
    texts_[id] = text.get();
    out_->texts.push_back(std::move(text));
  }

  // The returned pointer stays good while the built movie lives: a deque does not move its
  // elements when it grows at the end, whereas a vector would move short strings along with their
  // characters.
  const char* keep(const std::string& s) { return out_->strings.emplace_back(s).c_str(); }

  swf::Charaster* character(const std::string& id, const Place& at) {
    auto c = characters_.find(id);
    if (c != characters_.end()) return c->second;
    p_->at(at, "unknown character \"%s\"", id.c_str());
    return nullptr;
  }

  // Fills in a movie made earlier by define. The characters it places may be movies whose own
  // frames are still empty, since only their addresses are taken here.
  void frames(const std::string& id) {
    const MovieDef& d = s_.movies.at(id);
    swf::Movie* m = movies_.at(id);
    if (d.frames.empty()) return void(p_->at(d.at, "movie \"%s\" has no frames", id.c_str()));
    // The array gets its full size at once and must not grow later: link points into its elements,
    // and the movie keeps the address of its data.
    std::vector<swf::Frame>& frames = out_->frameArrays.emplace_back(d.frames.size());
    for (std::size_t f = 0; f < d.frames.size(); ++f) {
      const FrameDef& fd = d.frames[f];
      if (fd.hasLabel) frames[f].label = keep(fd.label);
      // link is the pointer that the next entry goes into, first the head of the list and then the
      // last entry's next. Placing a and then b gives displayList to a and a.next to b, so the
      // description's order is kept.
      swf::RenderChar** link = &frames[f].displayList;
      for (const PlacementDef& pd : fd.placements) {
        swf::Charaster* c = character(pd.id, pd.at);
        // An unknown id has been reported by now. Skipping it leaves link alone, so the list stays
        // joined for the entries that follow.
        if (!c) continue;
        swf::RenderChar& e = out_->entries.emplace_back();
        e.character = c;
        if (pd.hasMatrix) e.matrix = &out_->matrices.emplace_back(swf::Matrix{pd.m00, pd.m01, pd.m10, pd.m11, pd.tx, pd.ty});
        // A color transform is attached even when the placement names no color option, while a
        // matrix is attached only when one was asked for.
        swf::ColorTransform& ct = out_->colorTransforms.emplace_back();
        std::copy(std::begin(pd.multiply), std::end(pd.multiply), ct.multiply);
        std::copy(std::begin(pd.add), std::end(pd.add), ct.add);
        e.colorTransform = &ct;
        *link = &e;
        link = &e.next;
      }
    }
    m->frames = frames.data();
    m->frameCount = static_cast<std::uint32_t>(frames.size());
  }

  // The player's walks would recurse without end.
  bool containsItself(swf::Movie* start, const std::string& id) {
    std::set<swf::Movie*> seen;
    // A worklist instead of recursion, as the graph may hold loops. If a places b, b places c and
    // c places a, the search from a visits b and c and then meets a again.
    std::vector<swf::Movie*> open{start};
    while (!open.empty()) {
      swf::Movie* m = open.back();
      open.pop_back();
      for (std::uint32_t f = 0; f < m->frameCount; ++f)
        for (swf::RenderChar* e = m->frames[f].displayList; e; e = e->next) {
          swf::Movie* inner = e->character->asMovie();
          if (inner == start) {
            p_->at(s_.movies.at(id).at, "movie \"%s\" contains itself", id.c_str());
            return true;
          }
          // A movie is queued once, so the search also ends when the loop lies among other movies
          // and does not pass through start. Such a loop is found when the search starts from one
          // of its members.
          if (inner && seen.insert(inner).second) open.push_back(inner);
        }
    }
    return false;
  }

  bool rootRecord() {
    auto root = movies_.find(s_.root);
    // Only movies are looked up, so a root that names a shape or a text fails in the same way as
    // an unknown id.
    if (s_.root.empty() || root == movies_.end()) {
      p_->at(s_.root.empty() ? Place{"description", 0} : s_.rootAt, "no root movie");
      return false;
    }
    swf::FlashInstanceCreationData& r = out_->root;
    r.character = root->second;
    r.bounds = {s_.bounds[0], s_.bounds[1], s_.bounds[2], s_.bounds[3]};
    r.background = s_.background;
    // If no node record shows the root movie, it gets a node whose path is its own id, placed
    // ahead of the described ones.
    bool shown = std::any_of(s_.nodes.begin(), s_.nodes.end(), [&](const NodeDef& n) { return n.id == s_.root; });
    if (!shown) addNode(s_.root, root->second);
    for (const NodeDef& n : s_.nodes)
      if (swf::Charaster* c = character(n.id, n.at)) addNode(n.path, c);
    for (const ControllerDef& cd : s_.controllers) {
      auto text = texts_.find(cd.text);
      if (text == texts_.end()) {
        p_->at(cd.at, "controller \"%s\" names no text", cd.name.c_str());
        continue;
      }
      swf::MovieControllerData& c = out_->controllers.emplace_back();
      c.name = keep(cd.name);
      c.target = text->second;
      r.controllers.pushBack(&c);
    }
    return true;
  }

  void addNode(const std::string& path, swf::Charaster* c) {
    swf::FlashInstanceCreationData& node = out_->nodes.emplace_back();
    node.path = keep(path);
    node.character = c;
    out_->root.nodes.pushBack(&node);
  }

  // Slot 0's rule on a walk from the root, each character once; then the
  // characters of the nodes.
  void assignOffsets() {
    // next is the running size of the instance block: each character is offered the current total
    // and returns how much to add. If the first returns 16, the second is offered 16.
    std::int32_t next = 0;
    std::set<swf::Charaster*> walked;
    auto walk = [&](auto& self, swf::Charaster* c) -> void {
      // A character placed several times, or reached from both the root and a node, keeps its
      // first offset and adds its size once.
      if (!walked.insert(c).second) return;
      next += static_cast<std::int32_t>(c->assignInstanceOffset(next));
      if (swf::Movie* m = c->asMovie())
        for (std::uint32_t f = 0; f < m->frameCount; ++f)
          for (swf::RenderChar* e = m->frames[f].displayList; e; e = e->next) self(self, e->character);
    };
    walk(walk, out_->root.character);
    for (const swf::FlashInstanceCreationData& n : out_->nodes) walk(walk, n.character);
    out_->root.instanceBlockSize = static_cast<std::uint32_t>(next);
  }

  const MovieSource& s_;
  BuiltMovie* out_;
  Problems* p_;
  // characters_ holds every kind for placements and nodes, while movies_ and texts_ hold the same
  // objects under their own types. None of the three owns anything.
  std::map<std::string, swf::Charaster*> characters_;
  std::map<std::string, swf::Movie*> movies_;
  std::map<std::string, swf::Text*> texts_;
};

}  // namespace

// The records are appended to out, so it should be a fresh BuiltMovie. After a false return it may
// be partly filled and should not be written.
bool buildMovie(const MovieSource& source, BuiltMovie* out, Problems* problems) {
  return Builder(source, out, problems).run();
}

namespace {

// The characters go in first, display lists and nodes point at their
// bases; and the vertex arrays, of which the parts hold only the start.
void addRecords(datacompile::ImageWriter& writer, const BuiltMovie& movie) {
  for (const auto& s : movie.shapes)
    for (std::uint32_t i = 0; i < s->simpleShapeCount; ++i)
      if (s->simpleShapes[i].triangleCount) writer.add(s->simpleShapes[i].vertices, 3 * s->simpleShapes[i].triangleCount);
  for (const auto& m : movie.movies) writer.add(m.get());
  for (const auto& s : movie.shapes) writer.add(s.get());
  for (const auto& t : movie.texts) writer.add(t.get());
  writer.add(&movie.root);
}

}  // namespace

bool movieBlock(const BuiltMovie& movie, const std::string& blockName, tools::datafile::Block* out,
                std::string* error) {
  datacompile::ImageWriter writer;
  addRecords(writer, movie);
  datacompile::ImageBuffer image;
  if (!writer.write(image)) {
    *error = blockName + ": the image of the movie cannot be written";
    return false;
  }
  tools::datafile::Block& block = *out;
  block = {};
  block.name = blockName;
  block.tag = datamng::kImageTag;
  block.data.assign(reinterpret_cast<const std::uint8_t*>(image.data()),
                    reinterpret_cast<const std::uint8_t*>(image.data()) + image.size());
  // The low bits of the image's first byte hold the alignment as a power of two: a masked value of
  // 4 gives 1 << 4 = 16.
  block.alignment = std::uint32_t{1} << (static_cast<std::uint32_t>(block.data[0]) & datacompile::kImageAlignmentMask);
  block.rootOffset = static_cast<std::uint32_t>(writer.offsetOf(&movie.root));
  // Offsets are known once the image is written, so the handles' addresses are turned into
  // reference offsets here, while the writer still exists.
  for (const tools::datafile::Handle& t : movie.textures)
    block.references.push_back({static_cast<std::uint32_t>(writer.offsetOf(t.first)), t.second});
  return true;
}

bool movieFile(const BuiltMovie& movie, const std::string& blockName, std::vector<std::uint8_t>* out,
               std::string* error) {
  tools::datafile::Block block;
  if (!movieBlock(movie, blockName, &block, error)) return false;
  tools::datafile::DataFileWriter writer;
  writer.add(std::move(block));
  if (writer.write(out)) return true;
  *error = blockName + ": " + writer.error();
  return false;
}

bool viewerSections(const BuiltMovie& movie, ViewerSections* out, std::string* error) {
  *out = ViewerSections{};
  // Checked before anything is written; the message names the first texture as an example.
  if (!movie.textures.empty()) {
    *error = "the scene form of a movie cannot name textures (\"" + movie.textures.front().second + "\")";
    return false;
  }
  datacompile::ImageWriter writer;
  addRecords(writer, movie);
  if (!tools::scene::imageSection(writer, &movie.root, &out->movie)) {
    *error = "the image of the movie cannot be written";
    return false;
  }
  fv::FlashViewerData viewer;
  datacompile::ImageWriter viewerWriter;
  viewerWriter.add(&viewer);
  // The size check guards the loop below, which reads four bytes, lowest first: 10 00 00 00 in
  // hexadecimal gives slotAt 16.
  if (!tools::scene::imageSection(viewerWriter, &viewer, &out->viewer) || out->viewer.size() < 4) {
    *error = "the flash viewer's record cannot be written";
    return false;
  }
  // The stream form's first word is the record's offset; its slot is its first field.
  for (int k = 0; k < 4; ++k) out->slotAt |= std::uint32_t{out->viewer[k]} << (8 * k);
  return true;
}

}  // namespace moviec
