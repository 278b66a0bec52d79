#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/type/describe.h"

// The plain records of a vector movie: what a `.dswf` image holds besides
// its characters. They are read-only once loaded and shared by every
// instance of the movie; what changes while a movie plays lives in the
// instance's data block (see charaster.h).
namespace swf {

class Charaster;
class Text;

// Movie bounds: note the order, x range first.
struct Rect {
  static constexpr const char* kRttiName = "swf::Rect";
  template <typename F>
  static void fields(F& f) {
    f(&Rect::xMin, &Rect::xMax, &Rect::yMin, &Rect::yMax);
  }
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// x' = m00 x + m01 y + tx, y' = m10 x + m11 y + ty.
struct Matrix {
  static constexpr const char* kRttiName = "swf::Matrix";
  template <typename F>
  static void fields(F& f) {
    f(&Matrix::m00, &Matrix::m01, &Matrix::m10, &Matrix::m11, &Matrix::tx, &Matrix::ty);
  }
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
};

// Multipliers in 8.8 fixed point (256 is 1), addends in 1/255, in the channel
// order of the HUD renderer's colour-transform stack.
struct ColorTransform {
  static constexpr const char* kRttiName = "swf::ColorTransform";
  static constexpr std::int16_t kOne = 256;
  template <typename F>
  static void fields(F& f) {
    f(&ColorTransform::multiply, &ColorTransform::add);
  }
  std::int16_t multiply[4] = {kOne, kOne, kOne, kOne};
  std::int16_t add[4] = {};
};

// One entry of a frame's display list, drawn after the entries before it.
struct RenderChar {
  static constexpr const char* kRttiName = "swf::RenderChar";
  template <typename F>
  static void fields(F& f) {
    f(&RenderChar::next, &RenderChar::matrix, &RenderChar::colorTransform, &RenderChar::character);
  }
  RenderChar* next = nullptr;
  Matrix* matrix = nullptr;  // none: the parent's transform as it is
  ColorTransform* colorTransform = nullptr;
  Charaster* character = nullptr;
};

struct Frame {
  static constexpr const char* kRttiName = "swf::Frame";
  template <typename F>
  static void fields(F& f) {
    f(&Frame::label, &Frame::displayList);
  }
  const char* label = nullptr;
  RenderChar* displayList = nullptr;  // none: an empty frame
};

// Names a text field of the movie for callers.
struct MovieControllerData : cstl::ExclusiveBidirectionalList<MovieControllerData>::Item {
  static constexpr const char* kRttiName = "swf::MovieControllerData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::ExclusiveBidirectionalList<MovieControllerData>::Item>, &MovieControllerData::name,
      &MovieControllerData::target);
  }
  const char* name = nullptr;
  Text* target = nullptr;
};

// Loaded like a controller; the player does nothing with it.
struct LabelControllerData : cstl::ExclusiveBidirectionalList<LabelControllerData>::Item {
  static constexpr const char* kRttiName = "swf::LabelControllerData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::ExclusiveBidirectionalList<LabelControllerData>::Item>, &LabelControllerData::name,
      &LabelControllerData::target);
  }
  const char* name = nullptr;
  Text* target = nullptr;
};

// The root object of a movie file, and the item type of its node list. Only
// the root record's lists are read.
struct FlashInstanceCreationData : cstl::ExclusiveBidirectionalList<FlashInstanceCreationData>::Item {
  using NodeList = cstl::ExclusiveBidirectionalList<FlashInstanceCreationData>;
  using ControllerList = cstl::ExclusiveBidirectionalList<MovieControllerData>;

  static constexpr const char* kRttiName = "swf::FlashInstanceCreationData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<NodeList::Item>, &FlashInstanceCreationData::path, &FlashInstanceCreationData::character,
      &FlashInstanceCreationData::bounds, &FlashInstanceCreationData::background,
      &FlashInstanceCreationData::instanceBlockSize, &FlashInstanceCreationData::nodes,
      &FlashInstanceCreationData::controllers, &FlashInstanceCreationData::liveInstances,
      &FlashInstanceCreationData::unused);
  }

  const char* path = nullptr;  // of the node; not used for the root record
  Charaster* character = nullptr;  // for the root record, the root movie
  Rect bounds;
  std::uint32_t background = 0;  // ARGB
  std::uint32_t instanceBlockSize = 0;
  NodeList nodes;
  ControllerList controllers;
  std::uint32_t liveInstances = 0;  // counted at run time
  std::uint32_t unused = 0;
};

}  // namespace swf
