/*
 * Changes the text fields of one movie instance through controllers found by name. The
 * MovieInstance methods look the controller up and pass the call on; the controller finds its text
 * with field and, for nearly every call, hands over data_ to say which instance is meant. A true
 * result from a MovieInstance setter means that the name was found, not that a text changed, since
 * a controller without a placed text ignores the call.
 */
#include "gui/swf/movie_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/swf/charaster.h"
#include "gui/swf/movie_instance.h"

namespace swf {

namespace {

std::uint32_t packBytes(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
  // Each value keeps its low 8 bits, so none spills into its neighbour: 255, 16, 32, 300 gives
  // 0xFF10202C, as 300 becomes 44, and -1 becomes 255. The cast comes before the shift because 255
  // << 24 does not fit a signed 32-bit value.
  return (static_cast<std::uint32_t>(a & 0xFF) << 24) | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
         (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}

// value × 255 rounded; a value no byte can hold still gives some byte, never
// a conversion out of range.
std::int32_t channel(float value) {
  // 1.0 gives 255.5, cut to 255, and 0.5 gives 128. A value above 1 is not held at 255: 1.5 gives
  // 383, which packBytes masks to 127.
  const double scaled = static_cast<double>(value) * 255.0 + 0.5;
  if (!std::isfinite(scaled)) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
}

}  // namespace

// A record without a placed text has no field to change.
Text* MovieController::field() const {
  Text* t = record_->target;
  return t && t->instanceOffset != kNoInstanceOffset ? t : nullptr;
}

void MovieController::setText(const char* text) { if (Text* t = field()) t->setText(data_, text); }
void MovieController::setTextWide(const char16_t* text) { if (Text* t = field()) t->setTextWide(data_, text); }
const char* MovieController::getText() const {
  const Text* t = field();
  return t ? t->getText(data_) : "";
}
void MovieController::setColor(std::uint32_t argb) { if (Text* t = field()) t->setColor(data_, argb); }
void MovieController::setColorBytes(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
  setColor(packBytes(a, r, g, b));
}
void MovieController::setColorFloats(float a, float r, float g, float b) {
  // The floats 1, 0.5, 0, 0 become 0xFF800000.
  setColor(packBytes(channel(a), channel(r), channel(g), channel(b)));
}
void MovieController::setFont(font3::Font* font) { if (Text* t = field()) t->setFont(data_, font); }
void MovieController::setFontByName(const char* name) { if (Text* t = field()) t->setFontByName(data_, name); }
void MovieController::setAlignment(std::int32_t horizontal, std::int32_t vertical) {
  if (Text* t = field()) t->setAlignment(data_, horizontal, vertical);
}
void MovieController::setSharedObject(cstl::RefPtr<cstl::RefObject> object) {
  // Unlike the other setters, this one passes no data_. Without a placed text the reference is
  // simply let go with the parameter.
  if (Text* t = field()) t->setSharedObject(std::move(object));
}
void MovieController::setDebugFrame(bool on) { if (Text* t = field()) t->setDebugFrame(data_, on); }
void MovieController::setBoxSize(float width, float height) { if (Text* t = field()) t->setBoxSize(data_, width, height); }

bool MovieInstance::setText(const char* name, const char* text) {
  // findController returns the first match in record order, so a later controller of the same name
  // is not reached from here.
  MovieController* c = findController(name);
  if (c) c->setText(text);
  return c != nullptr;
}

bool MovieInstance::setTextWide(const char* name, const char16_t* text) {
  MovieController* c = findController(name);
  if (c) c->setTextWide(text);
  return c != nullptr;
}

bool MovieInstance::setTextColor(const char* name, std::uint32_t argb) {
  MovieController* c = findController(name);
  if (c) c->setColor(argb);
  return c != nullptr;
}

bool MovieInstance::setTextColorBytes(const char* name, std::int32_t a, std::int32_t r, std::int32_t g,
                                      std::int32_t b) {
  MovieController* c = findController(name);
  if (c) c->setColorBytes(a, r, g, b);
  return c != nullptr;
}

bool MovieInstance::setTextFont(const char* name, font3::Font* font) {
  MovieController* c = findController(name);
  if (c) c->setFont(font);
  return c != nullptr;
}

bool MovieInstance::setTextAlignment(const char* name, std::int32_t horizontal, std::int32_t vertical) {
  MovieController* c = findController(name);
  if (c) c->setAlignment(horizontal, vertical);
  return c != nullptr;
}

bool MovieInstance::setTextSharedObject(const char* name, cstl::RefPtr<cstl::RefObject> object) {
  MovieController* c = findController(name);
  if (c) c->setSharedObject(std::move(object));
  return c != nullptr;
}

const char* MovieInstance::getText(const char* name) {
  MovieController* c = findController(name);
  // Null means that no controller has the name; a controller without a placed text gives ""
  // instead.
  return c ? c->getText() : nullptr;
}

}  // namespace swf
