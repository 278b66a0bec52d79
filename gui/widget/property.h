/*
 * Stores a kind number in the common base, so that code holding only a Property pointer can tell
 * which value class it has. The ordinary constructors set the name, kind and value at once, while
 * the FieldVisitor constructors leave that to whatever fills the members listed by fields().
 */
#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace datacompile {
class FieldVisitor;
}

// Free-form named properties of a widget prototype: small typed objects that
// widget kinds look up by name for the settings only they understand.
namespace widget::gui {

class Property {
 public:
  // The kind is one of the members listed in fields(), so these numbers are stored data and must
  // keep their values.
  enum Kind : std::int32_t { kNumber = 1, kString = 3, kRect = 4, kColor = 5 };

  // Compiled widget files hold number, string and colour properties.
  static constexpr const char* kRttiName = "widget::gui::Property";
  template <typename F>
  static void fields(F& f) {
    f(&Property::name_, &Property::kind_);
  }
  // Sets neither name_ nor kind_; they must be filled in before anything reads them or the
  // destructor runs.
  explicit Property(const datacompile::FieldVisitor&) {}

  // A copy would share name_, and both destructors would then free the same block.
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  // Virtual because properties are deleted through the base pointer, as the UI reader does.
  virtual ~Property();

  const char* name() const { return name_; }
  std::int32_t kind() const { return kind_; }

 protected:
  Property(const char* name, Kind kind);

 private:
  char* name_;
  std::int32_t kind_;
};

class PropertyNumber : public Property {
 public:
  static constexpr Kind kKind = kNumber;
  static constexpr const char* kRttiName = "widget::gui::PropertyNumber";
  template <typename F>
  static void fields(F& f) {
    // The base's members are listed ahead of the class's own.
    f(datacompile::base<Property>, &PropertyNumber::value);
  }
  PropertyNumber(const char* name, std::int32_t value) : Property(name, kKind), value(value) {}
  explicit PropertyNumber(const datacompile::FieldVisitor& v) : Property(v) {}
  std::int32_t value;
};

class PropertyString : public Property {
 public:
  static constexpr Kind kKind = kString;
  static constexpr const char* kRttiName = "widget::gui::PropertyString";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Property>, &PropertyString::value_);
  }
  PropertyString(const char* name, const char* value);
  explicit PropertyString(const datacompile::FieldVisitor& v) : Property(v) {}
  ~PropertyString() override;
  const char* value() const { return value_; }

 private:
  // Owned: copied by the ordinary constructor and freed by the destructor.
  char* value_;
};

// Only UI files make these; compiled widget files hold none.
class PropertyRect : public Property {
 public:
  static constexpr Kind kKind = kRect;
  PropertyRect(const char* name, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
      : Property(name, kKind), x(x), y(y), width(width), height(height) {}
  ~PropertyRect() override;

  char* text = nullptr;  // left empty by the UI reader
  std::int32_t x, y, width, height;
};

class PropertyColor : public Property {
 public:
  static constexpr Kind kKind = kColor;
  static constexpr const char* kRttiName = "widget::gui::PropertyColor";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Property>, &PropertyColor::argb);
  }
  PropertyColor(const char* name, std::uint32_t argb) : Property(name, kKind), argb(argb) {}
  explicit PropertyColor(const datacompile::FieldVisitor& v) : Property(v) {}
  std::uint32_t argb;
};

}  // namespace widget::gui
