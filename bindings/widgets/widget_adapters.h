#pragma once

#include <lua.hpp>

#include "gui/widget/flash_movie_controller_widget.h"
#include "gui/widget/flash_movie_widget.h"
#include "gui/widget/flash_text_controller_widget.h"
#include "gui/widget/flash_text_widget.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/navigation_widget.h"
#include "gui/widget/text_input_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_proto.h"

// What the widget bindings do by hand: the liveness checks of widget handles,
// enabling navigation over a tree, the prototype's records, and the edited
// text of a text input.
namespace bindings::widgets {

// A widget handle is followed only while the factory knows its widget alive
// and the widget still is of the handle's kind (its memory may hold another
// widget by now).
bool liveWidget(widget::gui::Widget* widget);
bool liveNavigationWidget(widget::gui::NavigationWidget* widget);
bool liveTextWidget(widget::gui::TextWidget* widget);
bool liveTextInputWidget(widget::gui::TextInputWidget* widget);
bool liveFlashWidget(widget::gui::FlashWidget* widget);
bool liveFlashTextWidget(widget::gui::FlashTextWidget* widget);
bool liveFlashMovieWidget(widget::gui::FlashMovieWidget* widget);
bool liveFlashMovieControllerWidget(widget::gui::FlashMovieControllerWidget* widget);
bool liveFlashTextControllerWidget(widget::gui::FlashTextControllerWidget* widget);

// The flag on every navigation widget of the tree, depth first, the widget
// before its children; other widgets are passed over, their children not.
// Nothing for null.
void setEnabledBelow(widget::gui::Widget* widget, bool enabled);

// "_pixmap" and "_geometry" read as handles into the prototype; assigned,
// the record is copied in (the texture name as the prototype's own copy).
// Nil assigned is a script error.
int pixmapOf(lua_State* L, widget::gui::WidgetProto* self);
void assignPixmap(lua_State* L, widget::gui::WidgetProto* self);
int geometryOf(lua_State* L, widget::gui::WidgetProto* self);
void assignGeometry(lua_State* L, widget::gui::WidgetProto* self);

// The edit buffer as UTF-8.
int editedText(lua_State* L, widget::gui::TextInputWidget* self);

}  // namespace bindings::widgets
