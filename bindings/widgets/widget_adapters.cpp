/*
 * Checks widget handles and serves the hand-written bindings of widgets, prototypes and text
 * inputs. Each typed check passes its view method to liveAs, which asks liveWidget, and through it
 * the factory, before anything else. The readers push one value and return 1, the number of Lua
 * results, while the assigners take the new value from the top of the stack.
 */
#include "bindings/widgets/widget_adapters.h"

#include "bindings/gen/widget_proto.h"
#include "bindings/scheme/scheme.h"
#include "core/vel/utf_strings.h"
#include "gui/widget/widget_factory.h"

namespace bindings::widgets {

namespace {

using widget::gui::Widget;

// The view answers the pointer itself only when the widget is of that kind.
template <typename Kind, Kind* (Widget::*View)()>
bool liveAs(Kind* kind) {
  Widget* widget = kind;
  // The view is called on the object itself, so && must keep it from running on a dead widget. A
  // view that answers null or another object fails the comparison.
  return liveWidget(widget) && (widget->*View)() == kind;
}

}  // namespace

bool liveWidget(Widget* widget) {
  // exists() comes first so that get() is not called while there is no factory; every handle then
  // counts as dead.
  return widget::gui::WidgetFactory::exists() && widget::gui::WidgetFactory::get()->isLive(widget);
}

bool liveNavigationWidget(widget::gui::NavigationWidget* widget) {
  return liveAs<widget::gui::NavigationWidget, &Widget::getAsNavigationWidget>(widget);
}
bool liveTextWidget(widget::gui::TextWidget* widget) {
  return liveAs<widget::gui::TextWidget, &Widget::getAsTextWidget>(widget);
}
bool liveTextInputWidget(widget::gui::TextInputWidget* widget) {
  return liveAs<widget::gui::TextInputWidget, &Widget::getAsTextInputWidget>(widget);
}
bool liveFlashWidget(widget::gui::FlashWidget* widget) {
  return liveAs<widget::gui::FlashWidget, &Widget::getAsFlashWidget>(widget);
}
bool liveFlashTextWidget(widget::gui::FlashTextWidget* widget) {
  return liveAs<widget::gui::FlashTextWidget, &Widget::getAsFlashTextWidget>(widget);
}
bool liveFlashMovieWidget(widget::gui::FlashMovieWidget* widget) {
  return liveAs<widget::gui::FlashMovieWidget, &Widget::getAsFlashMovieWidget>(widget);
}
bool liveFlashMovieControllerWidget(widget::gui::FlashMovieControllerWidget* widget) {
  return liveAs<widget::gui::FlashMovieControllerWidget, &Widget::getAsFlashMovieControllerWidget>(widget);
}
bool liveFlashTextControllerWidget(widget::gui::FlashTextControllerWidget* widget) {
  return liveAs<widget::gui::FlashTextControllerWidget, &Widget::getAsFlashTextControllerWidget>(widget);
}

void setEnabledBelow(Widget* widget, bool enabled) {
  // Each level calls itself for its children, so this test covers a null child as well as a null
  // first call.
  if (!widget) return;
  if (widget::gui::NavigationWidget* navigation = widget->getAsNavigationWidget()) navigation->setEnabled(enabled);
  for (Widget* child : widget->children()) setEnabledBelow(child, enabled);
}

int pixmapOf(lua_State* L, widget::gui::WidgetProto* self) {
  // kProgram leaves the record with the program: it is a member of the prototype, so collecting
  // the handle must not delete it.
  gen::widget_gui_Pixmap::pushObject(L, &self->pixmap, lua::wrap::ObjectHandle::kProgram);
  return 1;
}

void assignPixmap(lua_State* L, widget::gui::WidgetProto* self) {
  const widget::gui::Pixmap* from = gen::widget_gui_Pixmap::toObject(L, -1, "widget.gui.WidgetProto._pixmap", false);
  widget::gui::Pixmap& to = self->pixmap;
  // Copied before the old name is freed, so a record assigned to its own
  // prototype keeps its name.
  if (!widget::gui::WidgetProto::setString(to.texName, from->texName))
    luaL_error(L, "widget.gui.WidgetProto._pixmap: no memory for the texture name");
  // luaL_error does not return, so the numbers are copied only once the name is in, and a failed
  // assignment leaves them as they were.
  to.x = from->x;
  to.y = from->y;
  to.width = from->width;
  to.height = from->height;
}

int geometryOf(lua_State* L, widget::gui::WidgetProto* self) {
  gen::widget_gui_Geometry::pushObject(L, &self->geometry, lua::wrap::ObjectHandle::kProgram);
  return 1;
}

void assignGeometry(lua_State* L, widget::gui::WidgetProto* self) {
  // The whole record is overwritten at once; for nil, toObject raises the error before anything is
  // written.
  self->geometry = *gen::widget_gui_Geometry::toObject(L, -1, "widget.gui.WidgetProto._geometry", false);
}

int editedText(lua_State* L, widget::gui::TextInputWidget* self) {
  char text[widget::gui::TextInputWidget::kUtf8Capacity * 2];
  // sizeof text is the full array, twice kUtf8Capacity bytes, and bounds the conversion.
  vel::convertUtf16ToUtf8(self->getEditText(), text, sizeof text);
  scheme::pushString(L, text);
  return 1;
}

}  // namespace bindings::widgets
