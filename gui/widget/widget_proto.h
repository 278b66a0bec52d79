#pragma once

#include <cstdint>

#include "core/cstl/bidirectional_list.h"
#include "datacompile/type/describe.h"
#include "gui/widget/property.h"
#include "gui/widget/widget_connection.h"

// Widget prototypes: one record per widget of a tree, with every setting any
// widget kind may need, read from UI files (a form designer's XML vocabulary
// plus the game's own classes and properties). Compiled widget files hold the
// same records. Every string field is the prototype's own copy.
namespace widget::gui {

struct Geometry {
  static constexpr const char* kRttiName = "widget::gui::Geometry";
  template <typename F>
  static void fields(F& f) {
    f(&Geometry::x, &Geometry::y, &Geometry::width, &Geometry::height, &Geometry::x1Scr, &Geometry::y1Scr, &Geometry::x2Scr, &Geometry::y2Scr, &Geometry::xScale, &Geometry::yScale, &Geometry::rotation);
  }
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // in the designer's pixels
  float x1Scr = 0, y1Scr = 0, x2Scr = 0, y2Scr = 0, xScale = 0, yScale = 0;
  float rotation = 0;  // degrees
};

struct Pixmap {
  static constexpr const char* kRttiName = "widget::gui::Pixmap";
  template <typename F>
  static void fields(F& f) {
    f(&Pixmap::texName, &Pixmap::x, &Pixmap::y, &Pixmap::width, &Pixmap::height);
  }
  char* texName = nullptr;  // the file-name stem of the picture
  float x = 0, y = 0, width = 1.0f, height = 1.0f;  // the part of the texture shown
};

struct Text {
  static constexpr const char* kRttiName = "widget::gui::Text";
  template <typename F>
  static void fields(F& f) {
    f(&Text::text, &Text::label, &Text::fontName, &Text::fontScale, &Text::charSpacing, &Text::lineSpacing);
  }
  char* text = nullptr;
  char* label = nullptr;
  char* fontName = nullptr;
  float fontScale = 1.0f, charSpacing = 0.0f, lineSpacing = 1.0f;
};

enum AlignmentValue : std::uint8_t {
  kAlignLeft = 0,
  kAlignRight = 1,
  kAlignTop = 2,
  kAlignBottom = 3,
  kAlignCentre = 4,
  kAlignJustify = 5
};

struct Alignment {
  static constexpr const char* kRttiName = "widget::gui::Alignment";
  template <typename F>
  static void fields(F& f) {
    f(&Alignment::horizontal, &Alignment::vertical);
  }
  std::uint8_t horizontal = kAlignLeft;
  std::uint8_t vertical = kAlignCentre;
};

struct Flash {
  static constexpr const char* kRttiName = "widget::gui::Flash";
  template <typename F>
  static void fields(F& f) {
    f(&Flash::sbfFileName, &Flash::flashName);
  }
  char* sbfFileName = nullptr;
  char* flashName = nullptr;
};

struct Animation {
  static constexpr const char* kRttiName = "widget::gui::Animation";
  template <typename F>
  static void fields(F& f) {
    f(&Animation::movieName, &Animation::startLabel, &Animation::endLabel, &Animation::startFrame, &Animation::endFrame, &Animation::cycled);
  }
  char* movieName = nullptr;
  char* startLabel = nullptr;
  char* endLabel = nullptr;
  std::int32_t startFrame = 0, endFrame = -1;
  bool cycled = false;
};

struct Layout {
  static constexpr const char* kRttiName = "widget::gui::Layout";
  template <typename F>
  static void fields(F& f) {
    f(&Layout::leftMargin, &Layout::rightMargin, &Layout::topMargin, &Layout::bottomMargin, &Layout::horizontalSpacing, &Layout::verticalSpacing);
  }
  std::int32_t leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  std::int32_t horizontalSpacing = 0, verticalSpacing = 0;
};

// The navigation widget's keys, by the codes of its key names.
enum NavigationKey : std::int32_t {
  KEY_START = 0,
  KEY_SELECT = 1,
  KEY_PADR_LEFT = 2,
  KEY_PADR_RIGHT = 3,
  KEY_PADR_UP = 4,
  KEY_PADR_DOWN = 5,
  KEY_SHIFT_L1 = 6,
  KEY_SHIFT_L2 = 7,
  KEY_SHIFT_R1 = 8,
  KEY_SHIFT_R2 = 9,
  KEY_JOYR_UP = 10,
  KEY_JOYR_DOWN = 11,
  KEY_ESC = 12,
  KEY_PAGEUP = 13,
  KEY_PAGEDOWN = 14
};

struct NavigationKeys {
  static constexpr const char* kRttiName = "widget::gui::NavigationKeys";
  template <typename F>
  static void fields(F& f) {
    f(&NavigationKeys::enterKey, &NavigationKeys::escKey, &NavigationKeys::autorepeatStartTime, &NavigationKeys::autorepeatTime);
  }
  std::int32_t enterKey = KEY_PADR_DOWN;
  std::int32_t escKey = KEY_PADR_RIGHT;
  float autorepeatStartTime = -1.0f, autorepeatTime = -1.0f;
};

// What the class name makes of a prototype (the widget kind that is built).
enum WidgetClass : std::int32_t {
  kClassWidget = 0,
  kClassRoot = 1,
  kClassPicture = 2,
  kClassText = 3,
  kClassFlash = 4,
  kClassFlashMovie = 5,
  kClassFlashText = 6,
  kClassTextInput = 7,
  kClassFlashMovieController = 8,
  kClassFlashTextController = 9,
  kClassButton = 10,
  kClassLayout = 11,
  kClassVerticalLayout = 12,
  kClassHorizontalLayout = 13,
  kClassNavigation = 15,
  kClassSoundEvent = 16,
  kClassLuaEvent = 17
};

class WidgetProto {
 public:
  WidgetProto() = default;
  WidgetProto(const WidgetProto&) = delete;
  WidgetProto& operator=(const WidgetProto&) = delete;
  virtual ~WidgetProto();

  // Reads a UI file into this prototype. A relative name is looked up below
  // the "UI_Root" option's folder. A file that cannot be read or parsed
  // leaves the prototype as it was.
  bool load(const char* path);
  // Loads the source file again when its time stamp changed; false when
  // nothing was done.
  bool reloadIfChanged();
  bool reload();

  WidgetClass classOf() const;
  // The first property of the name, without regard to letter case.
  Property* findProperty(const char* name) const;
  // The same, when it is a T; a property of another kind counts as absent.
  template <typename T>
  T* getProperty(const char* name) const {
    Property* p = findProperty(name);
    return p && p->kind() == T::kKind ? static_cast<T*>(p) : nullptr;
  }
  // The first child whose name and class equal these exactly.
  WidgetProto* findChild(const char* name, const char* className) const;
  WidgetProto* addEmptyChild();

  // Replaces a string field of this prototype with a copy of text (null
  // empties it); false when memory runs out, the field unchanged.
  static bool setString(char*& field, const char* text);

  // For the reader: appends what it read; false when memory runs out.
  bool addProperty(Property* property);
  bool addChild(WidgetProto* child);
  void addConnection(WidgetConnection* connection) { connections.pushBack(connection); }
  // A reload replaces the free-form properties and connections, of this
  // prototype and of every child, which the file names again.
  void clearReadLists();

  char* sourcePath = nullptr;
  std::uint64_t fileTime = 0;
  cstl::BidirectionalList<Property*> properties;
  Geometry geometry;
  Pixmap pixmap;
  Text text;
  Alignment alignment;
  Flash flash;
  Animation animation;
  Layout layout;
  NavigationKeys navigationKeys;
  char* name = nullptr;
  char* className = nullptr;
  char* sourceFile = nullptr;
  std::uint32_t colorARGB = 0xFFFFFFFFu;
  cstl::BidirectionalList<WidgetProto*> children;
  WidgetConnectionList connections;
  bool initialised = false;

 private:
  bool loadResolved(const char* path);
  void clearProperties();
  void clearConnections();
};

}  // namespace widget::gui
