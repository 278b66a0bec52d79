#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "anim/node/parameters.h"
#include "core/cstl/ref_object.h"
#include "datamng/ext_pointer_data.h"
#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"
#include "gui/swf/records.h"

namespace font3 {
class Font;
class TextBlock;
}  // namespace font3

// The characters of a vector movie. Records are shared by every instance of
// their movie; a character that keeps state while it plays owns a slice of
// the instance's data block at its per-instance offset (-1 until one is
// assigned). The block is zero-filled when an instance is made, and one
// slice serves every placement of a character inside an instance.
//
// A character built in memory (the movie compiler's) owns its name and its
// kind's blocks, taken from the compiled-data block allocator; one inside a
// loaded image is never destroyed.
namespace swf {

class Movie;
class Shape;
class Sound;
struct RenderState;

inline constexpr std::int32_t kNoInstanceOffset = -1;

class Charaster {
 public:
  static constexpr const char* kRttiName = "swf::Charaster";
  template <typename F>
  static void fields(F& f) {
    f(&Charaster::name);
  }

  Charaster() = default;
  explicit Charaster(const datacompile::FieldVisitor&) {}
  Charaster(const Charaster&) = delete;
  Charaster& operator=(const Charaster&) = delete;

  // Stores the offset when none is assigned yet and returns the slice size;
  // 0 otherwise, and for kinds without state.
  virtual std::uint32_t assignInstanceOffset(std::int32_t offset);
  virtual void initInstance(std::byte* data);
  virtual void releaseInstance(std::byte* data);
  // Into the HUD batch, in normalised screen coordinates (movie_render.h).
  virtual void render(std::byte* data, RenderState& state);
  // The character under the point (viewport pixels), or null.
  virtual Charaster* hitTest(float x, float y, std::byte* data);
  virtual ~Charaster();
  // This character or a descendant whose name is exactly the given one; an
  // unnamed character never matches.
  virtual Charaster* findByName(std::byte* data, const char* wanted);
  virtual Movie* asMovie();
  virtual Shape* asShape();
  virtual Text* asText();
  virtual Sound* asSound();
  // Casts no kind answers.
  virtual void* asFurtherKind();
  virtual void* asOtherKind();
  virtual Charaster* asCharaster();
  virtual const char* typeName() const;
  virtual void hook(void*, void*);

  const char* name = nullptr;

 protected:
  bool nameIs(const char* wanted) const;
};

// A character with nothing to show.
class NullCharaster : public Charaster {
 public:
  static constexpr const char* kRttiName = "swf::NullCharaster";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Charaster>);
  }
  NullCharaster() = default;
  explicit NullCharaster(const datacompile::FieldVisitor& v) : Charaster(v) {}
  void render(std::byte* data, RenderState& state) override;
  Charaster* hitTest(float x, float y, std::byte* data) override;
  const char* typeName() const override;
};

// The state of a movie in an instance.
struct MovieSlice {
  std::int32_t currentFrame;
  std::int32_t loop;
  std::int32_t playing;
  std::uint32_t startFrame;
  std::uint32_t endFrame;
  float frameDuration;
  float elapsed;  // towards the next frame
  std::uint8_t initialised;
  std::uint8_t unused[3];
};
static_assert(sizeof(MovieSlice) == 32);

class Movie : public Charaster {
 public:
  static constexpr const char* kRttiName = "swf::Movie";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Charaster>, &Movie::frameDuration, &Movie::instanceOffset, &Movie::frameCount,
      datacompile::counted(&Movie::frames, &Movie::frameCount), &Movie::playCounter);
  }

  Movie() = default;
  explicit Movie(const datacompile::FieldVisitor& v) : Charaster(v) {}

  std::uint32_t assignInstanceOffset(std::int32_t offset) override;
  // Resets the timeline (stopped on frame 0), then sets up every character
  // of every frame; once per instance.
  void initInstance(std::byte* data) override;
  void releaseInstance(std::byte* data) override;
  // The current frame's display list, later entries on top.
  void render(std::byte* data, RenderState& state) override;
  // The topmost character of the current frame under the point.
  Charaster* hitTest(float x, float y, std::byte* data) override;
  // Every frame is searched, not only the current one.
  Charaster* findByName(std::byte* data, const char* wanted) override;
  Movie* asMovie() override;
  const char* typeName() const override;

  MovieSlice& slice(std::byte* data) const { return *reinterpret_cast<MovieSlice*>(data + instanceOffset); }

  // The timeline in an instance block. A play's start or end of
  // kCurrentFrame is the current frame; a frame at or beyond the frame count
  // (unsigned, so kLastFrame too) is the last one, wherever a frame is stored.
  static constexpr std::int32_t kCurrentFrame = -2;
  static constexpr std::int32_t kLastFrame = -1;

  // Steps the frames the time covers, then the movies of the current frame.
  void advance(std::byte* data, float dt);
  // Returns the raised play counter.
  std::uint32_t playRange(std::byte* data, std::int32_t start, std::int32_t end, bool loop);
  void playAll(std::byte* data, std::int32_t current, bool loop);
  std::uint32_t playFrom(std::byte* data, std::int32_t start, std::int32_t end, std::int32_t current, bool loop);
  void stop(std::byte* data);
  bool isPlaying(std::byte* data) const { return slice(data).playing != 0; }
  bool isLooping(std::byte* data) const { return slice(data).loop != 0; }
  // 0 when stopped, -1 counting down, 1 counting up.
  std::int32_t getDirection(std::byte* data) const;
  std::int32_t getCurrentFrame(std::byte* data) const { return slice(data).currentFrame; }
  void setCurrentFrame(std::byte* data, std::int32_t frame);
  // The first frame with exactly this label, or -1.
  std::int32_t findLabel(const char* label) const;
  // Null beyond the last frame.
  Frame* getFrame(std::uint32_t index) const { return index < frameCount ? &frames[index] : nullptr; }
  std::uint32_t lastFrame() const { return frameCount - 1; }

  float frameDuration = 0;  // seconds
  std::int32_t instanceOffset = kNoInstanceOffset;
  std::uint32_t frameCount = 0;
  Frame* frames = nullptr;
  std::uint32_t playCounter = 0;  // counts the plays
};

// The screen box of a shape as last drawn (viewport pixels).
struct ShapeSlice {
  float minX, minY, maxX, maxY;
};
static_assert(sizeof(ShapeSlice) == 16);

class Shape : public Charaster {
 public:
  static constexpr const char* kRttiName = "swf::Shape";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Charaster>, &Shape::instanceOffset,
      datacompile::counted(&Shape::simpleShapes, &Shape::simpleShapeCount), &Shape::simpleShapeCount);
  }

  struct Vertex {
    static constexpr const char* kRttiName = "swf::Shape::Vertex";
    template <typename F>
    static void fields(F& f) {
      f(&Vertex::x, &Vertex::y, &Vertex::u, &Vertex::v);
    }
    float x = 0, y = 0;  // movie units
    float u = 0, v = 0;
  };

  // Names the texture; resolves once its data is loaded.
  struct Texture {
    static constexpr const char* kRttiName = "swf::Shape::Texture";
    template <typename F>
    static void fields(F& f) {
      f(&Texture::handle);
    }
    datamng::ExtPointerData handle;
  };

  // One colour and texture over a triangle list, three vertices a triangle.
  struct SimpleShape {
    static constexpr const char* kRttiName = "swf::Shape::SimpleShape";
    template <typename F>
    static void fields(F& f) {
      f(&SimpleShape::texture, &SimpleShape::color, &SimpleShape::triangleCount, &SimpleShape::vertices);
    }
    Texture* texture = nullptr;  // none: untextured
    std::uint32_t color = 0;  // ARGB
    std::uint32_t triangleCount = 0;
    Vertex* vertices = nullptr;
  };

  // The draw's scratch holds this many triangles of one simple shape.
  static constexpr std::uint32_t kMaxTriangles = 1024;

  Shape() = default;
  explicit Shape(const datacompile::FieldVisitor& v) : Charaster(v) {}
  ~Shape() override;

  std::uint32_t assignInstanceOffset(std::int32_t offset) override;
  // Culled per simple shape against the clip; a named shape joins the pick list.
  void render(std::byte* data, RenderState& state) override;
  // Inside the box it was last drawn in.
  Charaster* hitTest(float x, float y, std::byte* data) override;
  Shape* asShape() override;
  const char* typeName() const override;

  ShapeSlice& slice(std::byte* data) const { return *reinterpret_cast<ShapeSlice*>(data + instanceOffset); }

  std::int32_t instanceOffset = kNoInstanceOffset;
  SimpleShape* simpleShapes = nullptr;
  std::uint32_t simpleShapeCount = 0;
};

// The state of a text field in an instance.
struct TextSlice {
  char* text;  // owned 8-bit copy; none after a wide text was set
  font3::TextBlock* block;
  float width;
  float height;
  font3::Font* font;
  std::uint32_t color;  // ARGB
  std::uint8_t initialised;
  std::uint8_t debugFrame;
  float hitMinX, hitMinY, hitMaxX, hitMaxY;  // viewport pixels
};
// Three pointers wide: 44 bytes in the 32-bit layout, 56 here.
static_assert(sizeof(TextSlice) == 3 * sizeof(void*) + 32);

// A text field; its name is also its initial text.
class Text : public Charaster {
 public:
  static constexpr const char* kRttiName = "swf::Text";
  // A count, then that many values for the font style.
  using StyleParameters = anim::HolderArray<float>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Charaster>, &Text::unused, &Text::fontSize, &Text::instanceOffset, &Text::color,
      &Text::horizontalAlignment, &Text::verticalAlignment, &Text::fontName, &Text::style,
      datacompile::runtime(&Text::shared));
  }
  // Drops what was attached at run time.
  static void undo(Text* text) { text->shared.reset(); }

  Text() = default;
  explicit Text(const datacompile::FieldVisitor& v) : Charaster(v) {}
  ~Text() override;

  std::uint32_t assignInstanceOffset(std::int32_t offset) override;
  // The font instance and the text block, the record's name as the text.
  void initInstance(std::byte* data) override;
  void releaseInstance(std::byte* data) override;
  void render(std::byte* data, RenderState& state) override;
  // Inside the hit box.
  Charaster* hitTest(float x, float y, std::byte* data) override;
  Text* asText() override;
  const char* typeName() const override;

  // A known language key shows its translation, anything else itself
  // through the code page. Through one shared buffer: set texts on the main
  // thread or under the render lock.
  void setText(std::byte* data, const char* text);
  // Taken as it is, no lookup.
  void setTextWide(std::byte* data, const char16_t* text);
  // "" after a wide text.
  const char* getText(std::byte* data) const;
  const char16_t* getTextWide(std::byte* data) const;
  void setColor(std::byte* data, std::uint32_t argb) { slice(data).color = argb; }
  // The text takes the instance over and releases it to the font library.
  void setFont(std::byte* data, font3::Font* font);
  // A name the font library lacks keeps the current font.
  void setFontByName(std::byte* data, const char* name);
  void setAlignment(std::byte* data, std::int32_t horizontal, std::int32_t vertical);
  // Shared by every instance of the movie.
  void setSharedObject(cstl::RefPtr<cstl::RefObject> object) { shared = std::move(object); }
  void setDebugFrame(std::byte* data, bool on) { slice(data).debugFrame = on ? 1 : 0; }
  void setBoxSize(std::byte* data, float width, float height);

  TextSlice& slice(std::byte* data) const { return *reinterpret_cast<TextSlice*>(data + instanceOffset); }

  std::uint32_t unused = 0;
  float fontSize = 0;
  std::int32_t instanceOffset = kNoInstanceOffset;
  std::uint32_t color = 0;  // ARGB
  std::int32_t horizontalAlignment = 0;
  std::int32_t verticalAlignment = 0;
  const char* fontName = nullptr;  // none: the default font
  StyleParameters* style = nullptr;  // none: no parameters
  cstl::RefPtr<cstl::RefObject> shared;  // attached at run time
};

// Sound data the player carries but never plays.
class Sound : public Charaster {
 public:
  static constexpr const char* kRttiName = "swf::Sound";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Charaster>, datacompile::anyObject(&Sound::data));
  }
  Sound() = default;
  explicit Sound(const datacompile::FieldVisitor& v) : Charaster(v) {}
  ~Sound() override;

  void render(std::byte* data, RenderState& state) override;
  Charaster* hitTest(float x, float y, std::byte* data) override;
  Sound* asSound() override;
  const char* typeName() const override;

  void* data = nullptr;
};

}  // namespace swf
