/*
 * Builds widgets from prototypes, remembers them and takes them down again. A name is resolved
 * through the importer or through the list files read here; build() then picks the widget class
 * and records the pair in built_, while roots, navigation and Lua event widgets also enter
 * active_, where findByPath() looks for the first part of a path. Destroy() undoes both records.
 * Listed prototypes are owned here and checked for changed files on each timer call.
 */
#include "gui/widget/widget_factory.h"

#include <cstring>
#include <new>
#include <utility>

#include <tinyxml.h>

#include "core/cstl/strings.h"
#include "datacompile/block/block.h"
#include "fs/drives/system.h"
#include "gui/swf/movie_instance.h"
#include "gui/widget/ui_reader.h"
#include "gui/widget/button_widget.h"
#include "gui/widget/flash_movie_controller_widget.h"
#include "gui/widget/flash_movie_widget.h"
#include "gui/widget/flash_text_controller_widget.h"
#include "gui/widget/flash_text_widget.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/layout_widget.h"
#include "gui/widget/lua_event_widget.h"
#include "gui/widget/navigation_widget.h"
#include "gui/widget/picture_widget.h"
#include "gui/widget/text_input_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_importer.h"
#include "gui/widget/widget_proto.h"
#include "platform/window/window.h"

namespace widget::gui {

namespace {

constexpr std::size_t kPathCapacity = 128;  // 127 characters kept
constexpr char kListElement[] = "WidgetProtoList";
constexpr char kEntryElement[] = "WidgetProto";
constexpr char kNameAttribute[] = "name";

template <typename T, typename Match>
bool eraseFirst(cstl::BidirectionalList<T>& list, Match match) {
  for (auto* node = list.head(); node; node = node->next)
    if (match(node->value)) {
      list.erase(node);
      return true;
    }
  return false;
}

}  // namespace

WidgetFactory::WidgetFactory() : ornp::HDL_TIMER(kOrder, ornp::getTimerCollection()) {}

WidgetFactory::~WidgetFactory() {
  // Imported prototypes are not in this list; the importer deletes those, so no prototype has two
  // owners.
  for (WidgetProto* proto : listed_) delete proto;
  listed_.clear();
  built_.clear();
  active_.clear();
}

Widget* WidgetFactory::build(WidgetProto* prototype) {
  if (!prototype) return nullptr;
  // A widget from the hook bypasses the switch: it is recorded in built_ below but is not added to
  // active_ here.
  Widget* widget = hook_ ? hook_(prototype) : nullptr;
  if (!widget) {
    switch (prototype->classOf()) {
      case kClassWidget:
        widget = new (std::nothrow) Widget(prototype, nullptr);
        break;
      case kClassRoot:
        widget = new (std::nothrow) RootWidget(prototype);
        if (widget) active_.pushBack(widget);
        break;
      case kClassPicture:
        widget = new (std::nothrow) PictureWidget(prototype);
        break;
      case kClassText:
        widget = new (std::nothrow) TextWidget(prototype);
        break;
      case kClassFlash:
        widget = new (std::nothrow) FlashWidget(prototype);
        break;
      case kClassFlashMovie:
        widget = new (std::nothrow) FlashMovieWidget(prototype);
        break;
      case kClassFlashText:
        widget = new (std::nothrow) FlashTextWidget(prototype);
        break;
      case kClassTextInput:
        widget = new (std::nothrow) TextInputWidget(prototype);
        break;
      case kClassFlashMovieController:
        widget = new (std::nothrow) FlashMovieControllerWidget(prototype);
        break;
      case kClassFlashTextController:
        widget = new (std::nothrow) FlashTextControllerWidget(prototype);
        break;
      case kClassButton:
        widget = new (std::nothrow) ButtonWidget(prototype);
        break;
      // Signals are addressed to navigation and Lua event widgets by path.
      case kClassNavigation:
        widget = new (std::nothrow) NavigationWidget(prototype);
        if (widget) active_.pushBack(widget);
        break;
      case kClassLuaEvent:
        widget = new (std::nothrow) LuaEventWidget(prototype);
        if (widget) active_.pushBack(widget);
        break;
      // Layouts are recorded like every other kind, so releasing their
      // prototype's scene item destroys them too.
      case kClassLayout:
        widget = new (std::nothrow) LayoutWidget(prototype);
        break;
      case kClassVerticalLayout:
        widget = new (std::nothrow) VerticalLayoutWidget(prototype);
        break;
      case kClassHorizontalLayout:
        widget = new (std::nothrow) HorizontalLayoutWidget(prototype);
        break;
      default:
        return nullptr;
    }
    if (!widget) return nullptr;
  }
  // The Widget constructor builds its children through the factory, so their entries were appended
  // during the construction above: a root with two plain children is recorded as child, child,
  // root.
  built_.pushBack(BuiltWidget{prototype, widget});
  return widget;
}

Widget* WidgetFactory::Create(const char* name) {
  if (!name) return nullptr;
  if (WidgetImporter::exists())
    if (WidgetProto* proto = WidgetImporter::get()->getProto(name)) return build(proto);
  for (WidgetProto* proto : listed_)
    if (proto->name && std::strcmp(proto->name, name) == 0) return build(proto);
  return nullptr;
}

// A widget destroyed on its own leaves its parent's drawing order first, so
// the parent never reaches a deleted child.
void WidgetFactory::Destroy(Widget* widget) {
  if (!widget) return;
  // Both entries go before the delete, so no lookup through these lists can answer the widget
  // while its destructor runs.
  eraseFirst(built_, [widget](const BuiltWidget& b) { return b.widget == widget; });
  eraseFirst(active_, [widget](Widget* w) { return w == widget; });
  if (Widget* parent = widget->getParent()) parent->removeChild(widget);
  delete widget;
}

void WidgetFactory::destroyForPrototype(WidgetProto* prototype) {
  // Destroy() erases from built_, so a loop over that list could not go on afterwards. The search
  // starts again from the head until no widget of this prototype is left.
  for (;;) {
    Widget* found = nullptr;
    for (const BuiltWidget& b : built_)
      if (b.prototype == prototype) {
        found = b.widget;
        break;
      }
    if (!found) return;
    Destroy(found);
  }
}

Widget* WidgetFactory::findByPath(const char* path) {
  if (!path) return nullptr;
  char top[kPathCapacity];
  cstl::copyStringBounded(top, path, sizeof top);
  // The first backslash splits the path: "Menu\Start" searches the active widget whose prototype
  // is named Menu for a child named Start. Text after a later backslash stays part of the child's
  // name.
  char* slash = std::strchr(top, '\\');
  if (!slash) return nullptr;
  *slash = '\0';
  for (Widget* widget : active_) {
    WidgetProto* proto = widget->getProto();
    // The first top with the name decides: when it has no such child the answer is null, even if a
    // later top of the same name has one.
    if (proto && proto->name && std::strcmp(proto->name, top) == 0) return widget->getChildByName(slash + 1);
  }
  return nullptr;
}

bool WidgetFactory::LoadProtos(const char* file) {
  if (!file) return false;
  std::uint64_t size = 0;
  void* data = fs::System::LoadFile(file, nullptr, 0, &size);
  if (!data) return false;
  TiXmlDocument document;
  bool parsed = detail::parseUiText(document, file, data, size);
  // The document keeps its own copy of the text, so the block can go before the tree is walked.
  datacompile::freeBlockAligned(data);
  if (!parsed) return false;
  const TiXmlNode* list = document.FirstChild(kListElement);
  // A file that parses but has no list element counts as read, with nothing added.
  if (!list) return parsed;
  bool result = true;
  // The call stands left of the &&, so a failed entry does not stop the ones after it from being
  // read.
  for (const TiXmlNode* node = list->FirstChild(); node; node = node->NextSibling())
    result = readEntry(node, nullptr) && result;
  return result;
}

// An entry's text names its UI file; its "name" attribute, read last, wins
// over the name the file gives.
bool WidgetFactory::readEntry(const TiXmlNode* node, WidgetProto* current) {
  if (const TiXmlElement* element = node->ToElement(); element && std::strcmp(element->Value(), kEntryElement) == 0) {
    // A nested WidgetProto element fills the entry around it; one directly under the list gets a
    // prototype of its own.
    if (!current) {
      current = new (std::nothrow) WidgetProto;
      if (!current) return false;
      // Listed before its file is loaded, so a prototype whose load fails stays in the list and
      // LoadProtos() reports the failure.
      if (!listed_.pushBack(current)) {
        delete current;
        return false;
      }
    }
    bool result = true;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
      result = readEntry(child, current) && result;
    if (const char* name = element->Attribute(kNameAttribute)) WidgetProto::setString(current->name, name);
    return result;
  }
  if (const TiXmlText* text = node->ToText(); text && current) {
    current->initialised = false;
    return current->load(text->Value());
  }
  // Other nodes, such as XML comments, pass inside an entry but make the result false directly
  // under the list.
  return current != nullptr;
}

void WidgetFactory::OnTimer(float) { reloadListedPrototypes(); }

// A reload reads the file's own name; the one the prototype is listed under
// stays. Nothing is allocated when no file changed.
bool WidgetFactory::reloadListedPrototypes() {
  for (WidgetProto* proto : listed_) {
    // With the name taken out, a reload has no listed name to overwrite; whatever name it sets is
    // freed and the old one goes back. A prototype listed as "Hud" whose file says "Hud2" is still
    // found by Create("Hud").
    char* listedName = std::exchange(proto->name, nullptr);
    proto->reloadIfChanged();
    datacompile::freeBlock(proto->name);
    proto->name = listedName;
  }
  return true;
}

std::int32_t WidgetFactory::hitTestFlashWidgets() {
  int x = 0, y = 0;
  platform::window::cursorPosition(&x, &y);
  std::int32_t hits = 0;
  for (const BuiltWidget& b : built_) {
    FlashWidget* flash = b.widget->getAsFlashWidget();
    swf::MovieInstance* instance = flash ? flash->instance() : nullptr;
    if (instance && instance->hitTest(static_cast<float>(x), static_cast<float>(y))) ++hits;
  }
  return hits;
}

}  // namespace widget::gui
