#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/ref_object.h"

#include "core/cstl/exclusive_bidirectional_list.h"
#include "gui/swf/records.h"

namespace font3 {
class Font;
}

namespace swf {

class MovieInstance;

// The run-time side of a controller record: a named handle on one text field
// of the movie in one instance block. Made and destroyed with its instance.
class MovieController : public cstl::ExclusiveBidirectionalList<MovieController, MovieInstance>::Item {
 public:
  MovieController(const MovieControllerData* record, std::byte* data) : record_(record), data_(data) {}
  MovieController(const MovieController&) = delete;
  MovieController& operator=(const MovieController&) = delete;

  const MovieControllerData* record() const { return record_; }
  const char* name() const { return record_->name; }
  Text* target() const { return record_->target; }
  std::byte* data() const { return data_; }

  // Each forwards to the text field in this instance.
  void setText(const char* text);
  void setTextWide(const char16_t* text);
  const char* getText() const;
  void setColor(std::uint32_t argb);
  // Each channel cut to 8 bits.
  void setColorBytes(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
  // 0..1 each, rounded to the nearest byte.
  void setColorFloats(float a, float r, float g, float b);
  void setFont(font3::Font* font);
  void setFontByName(const char* name);
  void setAlignment(std::int32_t horizontal, std::int32_t vertical);
  void setSharedObject(cstl::RefPtr<cstl::RefObject> object);
  void setDebugFrame(bool on);
  void setBoxSize(float width, float height);

 private:
  Text* field() const;

  const MovieControllerData* record_;
  std::byte* data_;
};

}  // namespace swf
