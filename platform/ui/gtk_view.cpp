/*
 * Turns the layer's widget nodes into GTK widgets and carries changes both ways. startGtk installs
 * a GtkView, whose created() builds the GTK widgets of a node and hangs a Native record on it;
 * changed() then copies node state into those widgets, and destroyed() takes them down. In the
 * other direction, GTK signals reach free callbacks that find the node by its handle and either
 * send an event or call an apply function. Writing state into GTK can raise the same signals, so
 * handlers of such state leave early while pushing() holds. Modal dialogs and pop-up menus run
 * nested main loops, during which nodes may disappear.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/ui/detail/fonts.h"
#include "platform/ui/detail/node.h"
#include "platform/ui/gtk_native.h"
#include "platform/ui/headless.h"
#include "platform/ui/interrupt.h"
#include "platform/ui/key_codes.h"
#include "platform/ui/painter.h"

namespace platform::ui {
namespace detail {

namespace {

// The names are looked up in the current icon theme. None gives null, which callers take as "draw
// nothing" or "clear the image".
const char* iconName(StockIcon icon) {
  switch (icon) {
    case StockIcon::Information: return "dialog-information";
    case StockIcon::Question: return "dialog-question";
    case StockIcon::Error: return "dialog-error";
    case StockIcon::Warning: return "dialog-warning";
    case StockIcon::Application: return "application-x-executable";
    case StockIcon::None: break;
  }
  return nullptr;
}

// "&x" marks x as the mnemonic and "&&" is a plain "&"; GTK marks with "_".
std::string mnemonicText(const std::string& text) {
  // "Save &As" becomes "Save _As", and "a_b && c" becomes "a__b & c". Working byte by byte is
  // enough for UTF-8, since neither marker can occur inside a multi-byte character.
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      // A literal underscore is doubled, or GTK would take it for a mnemonic mark.
      out += "__";
    } else if (c != '&') {
      out += c;
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      // Skips the second "&" of the pair, which would otherwise be read as the start of a
      // mnemonic.
      ++i;
    } else if (i + 1 < text.size()) {
      // Reached for a single "&" with a character after it. A lone "&" at the end of the text has
      // nothing to mark and is dropped.
      out += '_';
    }
  }
  return out;
}

}  // namespace


namespace {

// Upper bound on main loop passes in one processEvents call, so that handlers which keep queuing
// new events cannot hold the caller there for good.
constexpr int kMaxEventRounds = 1000;
// The style class of the toolkit's top-level windows, which the compact style
// below is scoped to: GTK's own dialogs keep the theme's.
constexpr char kDialogClass[] = "vel-dialog";
constexpr char kUpDownClass[] = "vel-updown";
constexpr int kUpDownArrow = 8;  // pixels; two arrows share an edit's height

// What a timer source carries. It holds the widget's handle and not a Node pointer; the record
// belongs to the GLib source and is deleted by freeTimer.
struct TimerData {
  Widget widget;
  int id;
};

// The GTK side of one node, allocated in created() and deleted in destroyed(). For a plain control
// outer and widget are the same; a list has a scrolled window as outer and the tree view as
// widget; a canvas has the grid with its bars as outer and the drawing area as widget. inner stays
// null for kinds that cannot hold children. bars[0] is horizontal and bars[1] vertical. store is a
// counted reference, loop is set while runModal runs, and timers maps the layer's timer id to the
// GLib source id.
struct Native {
  GtkWidget* outer = nullptr;   // what sits in the parent (or the top-level window)
  GtkWidget* widget = nullptr;  // the control itself
  GtkWidget* inner = nullptr;   // where children go
  GtkWidget* bars[2] = {nullptr, nullptr};
  GtkListStore* store = nullptr;
  GMainLoop* loop = nullptr;
  std::map<int, guint> timers;
};

// Null before created() and after destroyed(), so callers that may run outside that span have to
// check.
Native* native(Node& n) { return static_cast<Native*>(n.native); }

// Signals carry the widget's handle as their user data, not the node's address. A callback that
// comes after the node is gone then gets null from the lookup instead of a stale pointer.
Node* nodeOf(gpointer data) { return find(reinterpret_cast<Widget>(data)); }
gpointer tag(const Node& n) { return reinterpret_cast<gpointer>(n.self); }

// Gives the GtkLayout that children are put into, or null when the handle is unknown or the widget
// takes no children.
GtkWidget* innerOf(Widget w) {
  Node* n = find(w);
  return (n && n->native) ? native(*n)->inner : nullptr;
}

// Finds the window to make a dialog transient for. gtk_widget_get_toplevel returns the topmost
// ancestor even when that is not a window, as for a control not yet put in one, hence the type
// check.
GtkWindow* windowOf(Node* n) {
  if (!n || !n->native) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(native(*n)->outer);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// State shared between popupMenu and the signal handlers of its menu. It lives on popupMenu's
// stack; picked stays 0 when the menu is dismissed without a choice.
struct MenuRun {
  GMainLoop* loop = nullptr;
  int picked = 0;
};

// Builds the menu depth first. Submenus get the same MenuRun, so a pick at whatever depth ends up
// in one place. An entry with empty text is a separator, and an entry with a submenu has no
// command of its own.
GtkWidget* buildMenu(const std::vector<MenuEntry>& entries, MenuRun& run) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuEntry& e : entries) {
    GtkWidget* item = nullptr;
    if (e.text.empty()) {
      item = gtk_separator_menu_item_new();
    } else if (!e.submenu.empty()) {
      item = gtk_menu_item_new_with_label(e.text.c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), buildMenu(e.submenu, run));
    } else {
      item = gtk_check_menu_item_new_with_label(e.text.c_str());
      // Set before the handler is connected: making a check item active emits "activate", which
      // would otherwise record a checked entry as picked before the menu is even open.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);
      g_object_set_data(G_OBJECT(item), "vel-command", GINT_TO_POINTER(e.command));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer data) {
                         static_cast<MenuRun*>(data)->picked =
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(i), "vel-command"));
                       }),
                       &run);
    }
    // Applies to separators and submenu entries too, so a disabled submenu entry cannot be opened.
    gtk_widget_set_sensitive(item, e.enabled);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

// The widget the layer regards as focused, 0 for none. Both onFocusIn and setFocus write it, and
// destroyed() clears it if it names the widget going away.
Widget g_focus = 0;
// Cached by scrollBarThickness; 0 means not measured yet.
int g_scrollBar = 0;
bool g_wait = false;
// Set by onInterrupt and not reset afterwards, so from then on runModal refuses to start another
// dialog.
bool g_interrupted = false;

// Asks the top-level windows to close, which goes through their "delete-event" and so through
// onDelete for the layer's own windows. Setting the flag first keeps a handler that reacts to the
// closing from opening a new modal dialog.
gboolean onInterrupt(gpointer) {
  g_interrupted = true;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) gtk_window_close(GTK_WINDOW(t->data));
  // The list belongs to the caller, but the windows in it do not, so the list alone is freed.
  g_list_free(tops);
  // Keeps the source installed, so a second signal asks the windows to close again.
  return G_SOURCE_CONTINUE;
}

// A hang-up condition stays set once the other end has closed. The source is therefore removed
// after one call, or it would fire on each pass of the main loop.
gboolean onPipeClosed(gint, GIOCondition, gpointer data) {
  onInterrupt(data);
  return G_SOURCE_REMOVE;
}

// Turns GTK's focus-in into a KillFocus for the previous widget and a SetFocus for the new one.
// Nothing is sent when the widget is already recorded as focused, which is how a focus change made
// by setFocus passes silently.
gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || g_focus == n->self) return FALSE;
  Widget old = g_focus;
  // Updated before the events go out, so a handler that asks for the focus sees the new widget.
  g_focus = n->self;
  if (old) {
    Event e;
    e.type = EventType::KillFocus;
    send(old, e);
  }
  Event e;
  e.type = EventType::SetFocus;
  send(n->self, e);
  // FALSE lets GTK's own focus handling, such as starting the text cursor, go on.
  return FALSE;
}

// Sends KeyDown or KeyUp and, for an unhandled press that yields a printable character, a Char
// event as well. A TRUE result stops GTK from processing the key further; on a dialog window this
// handler runs before GTK passes the key to the focused control, so the dialog can take a key away
// from it.
gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || !n->sink) return FALSE;
  Event e;
  e.type = key->type == GDK_KEY_PRESS ? EventType::KeyDown : EventType::KeyUp;
  e.key = virtualKeyFromKeyval(key->keyval);
  e.scan = key->hardware_keycode;
  // A key with no virtual key code is left to GTK altogether, without even a Char event.
  if (e.key == 0) return FALSE;
  bool handled = send(n->self, e);
  guint32 ch = gdk_keyval_to_unicode(key->keyval);
  // Characters below 0x20 are control codes and are not sent as Char. Edits are excluded because
  // GTK inserts the text itself and reports it through the "changed" signal.
  if (!handled && key->type == GDK_KEY_PRESS && ch >= 0x20 && n->kind != Kind::Edit) {
    Event c;
    c.type = EventType::Char;
    c.key = ch;
    handled = send(n->self, c);
  }
  return handled ? TRUE : FALSE;
}

// Translates GDK's modifier mask into the layer's flags; GDK reports Alt as MOD1. Ctrl+Shift gives
// kShiftHeld | kControlHeld.
std::uint32_t heldKeys(guint state) {
  return ((state & GDK_SHIFT_MASK) ? kShiftHeld : 0) | ((state & GDK_CONTROL_MASK) ? kControlHeld : 0) |
         ((state & GDK_MOD1_MASK) ? kAltHeld : 0);
}

// Serves both press and release. GDK precedes a double click with an ordinary press, so a double
// click arrives as ButtonDown, ButtonUp, ButtonDown, ButtonDoubleClick, ButtonUp.
gboolean onButton(GtkWidget* w, GdkEventButton* b, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return FALSE;
  // The focus and MouseActivate come with the plain press and before its ButtonDown. The extra
  // double-press event does not repeat them.
  if (b->type == GDK_BUTTON_PRESS) {
    gtk_widget_grab_focus(w);
    Event a;
    a.type = EventType::MouseActivate;
    send(n->self, a);
  }
  Event e;
  e.type = b->type == GDK_BUTTON_RELEASE ? EventType::ButtonUp
           : b->type == GDK_2BUTTON_PRESS ? EventType::ButtonDoubleClick
                                          : EventType::ButtonDown;
  // The third press of a triple click already came as an ordinary press; the additional triple
  // event has no counterpart in the layer.
  if (b->type == GDK_3BUTTON_PRESS) return FALSE;
  // GDK numbers the buttons 1 left, 2 middle, 3 right; the event carries 0 left, 1 right, 2
  // middle.
  e.button = b->button == 3 ? 1 : b->button == 2 ? 2 : 0;
  e.x = static_cast<int>(b->x);
  e.y = static_cast<int>(b->y);
  e.keys = heldKeys(b->state);
  // The handle is copied because the handler may destroy the widget. The context menu below is
  // then asked for through the handle, after exists() has confirmed it.
  Widget self = n->self;
  bool handled = send(self, e);
  if (b->button == 3 && b->type == GDK_BUTTON_RELEASE && exists(self))
    userContextMenu(self, static_cast<int>(b->x_root), static_cast<int>(b->y_root));
  return handled ? TRUE : FALSE;
}

// Coordinates are relative to the widget's window and lose their fraction; returning TRUE keeps
// GTK from offering the motion to parent widgets.
gboolean onMotion(GtkWidget*, GdkEventMotion* m, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return FALSE;
  Event e;
  e.type = EventType::MouseMove;
  e.x = static_cast<int>(m->x);
  e.y = static_cast<int>(m->y);
  e.keys = heldKeys(m->state);
  return send(n->self, e) ? TRUE : FALSE;
}

// One wheel notch is 120, positive upwards. Smooth scrolling counts downwards in fractions of a
// notch, so a delta_y of 0.5 gives -60.
gboolean onScrollWheel(GtkWidget*, GdkEventScroll* s, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return FALSE;
  int delta = 0;
  if (s->direction == GDK_SCROLL_UP) delta = 120;
  else if (s->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (s->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-s->delta_y * 120);
  // Covers sideways scrolling and smooth steps too small to make one unit; GTK may then use the
  // event elsewhere.
  if (delta == 0) return FALSE;
  Event e;
  e.type = EventType::MouseWheel;
  e.delta = delta;
  return send(n->self, e) ? TRUE : FALSE;
}

// Sends the background event and then the paint event with the same Painter, so what Paint draws
// lies on top. The Painter lives for this call alone, and handlers must not keep the pointer.
gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return FALSE;
  Painter painter(cr);
  Event erase;
  erase.type = EventType::EraseBackground;
  erase.painter = &painter;
  send(n->self, erase);
  Event paint;
  paint.type = EventType::Paint;
  paint.painter = &painter;
  send(n->self, paint);
  // FALSE lets GTK go on and draw the child widgets over what was painted.
  return FALSE;
}

// The layer's font of a role as a style of its own, for the controls given that font.
GtkCssProvider* fontStyle(FontRole role) {
  static std::map<FontRole, GtkCssProvider*> styles;
  // A reference into the map, so the assignment further down fills the cache. The providers are
  // kept for the life of the process.
  GtkCssProvider*& style = styles[role];
  if (style) return style;
  PangoFontDescription* d = pango_font_description_from_string(fontDescription(role));
  // Pango holds sizes in units of PANGO_SCALE: "Sans 8" is stored as 8 * PANGO_SCALE and comes out
  // here as "8pt".
  std::string css = std::string("* { font-family: \"") + pango_font_description_get_family(d) +
                    "\"; font-size: " + std::to_string(pango_font_description_get_size(d) / PANGO_SCALE) +
                    "pt; font-weight: " + std::to_string(static_cast<int>(pango_font_description_get_weight(d))) +
                    "; }";
  pango_font_description_free(d);
  style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr);
  return style;
}

// Dialog units were made for controls little taller than their text: the
// toolkit's windows take the dialog font and controls with thin padding, so
// that a control's natural height fits the units its template gives it.
void installCompactStyle() {
  // Needs GTK to be initialised, since the style is attached to the default screen. The rules are
  // prefixed with the dialog class, so windows without that class are not touched.
  PangoFontDescription* d = pango_font_description_from_string(fontDescription(FontRole::Ui));
  std::string font = std::string("font-family: \"") + pango_font_description_get_family(d) +
                     "\"; font-size: " + std::to_string(pango_font_description_get_size(d) / PANGO_SCALE) + "pt;";
  pango_font_description_free(d);
  std::string w = std::string(".") + kDialogClass;
  std::string css = w + " { " + font + " }\n" +
                    w + " button, " + w + " entry, " + w + " combobox button, " + w + " spinbutton {"
                    " min-height: 0; padding-top: 1px; padding-bottom: 1px; }\n" +
                    w + " button { min-width: 0; padding-left: 6px; padding-right: 6px; }\n" +
                    w + " entry { padding-left: 3px; padding-right: 3px; }\n" +
                    w + " checkbutton, " + w + " radiobutton { min-height: 0; padding: 0; }\n" +
                    w + " toolbar { padding: 0; }\n" +
                    w + " scale { padding: 4px 8px; }\n" +
                    w + " toolbutton button { padding: 1px 4px; }\n" +
                    w + " ." + kUpDownClass + " button { padding: 0; min-width: 0; min-height: 0; }\n";
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the local one can go.
  g_object_unref(style);
}

// Reports a size that came from GTK, such as the user dragging the frame. GTK also allocates again
// for reasons other than a new size, so an allocation equal to the node's rect is dropped, and so
// are those made while the layer is pushing its own state.
void onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  if (a->width == n->rect.width() && a->height == n->rect.height()) return;
  userResize(n->self, a->width, a->height, kRestored);
}

// Reports minimising and restoring with the size the node already has; just the state value
// differs. Other state changes, such as gaining focus, are filtered out by the changed mask.
gboolean onWindowState(GtkWidget*, GdkEventWindowState* s, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || !(s->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  bool minimized = (s->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  userResize(n->self, n->rect.width(), n->rect.height(), minimized ? kMinimized : kRestored);
  return FALSE;
}

// Passes the request on as a Close event and leaves the decision to the handler.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  Node* n = nodeOf(data);
  if (n) {
    Event e;
    e.type = EventType::Close;
    send(n->self, e);
  }
  // TRUE stops GTK from destroying the window on its own. The GTK widgets have to go through
  // destroyed(), which also releases the Native record.
  return TRUE;
}

// Shared by push buttons, check boxes and radio buttons. Setting a toggle from syncCheck raises
// this signal too, and the pushing() test keeps that from counting as a click.
void onClicked(GtkButton*, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  applyClick(*n);
  // GTK toggled on its own; the state the layer decided (three states, radio
  // groups) is put back.
  if (n = nodeOf(data); n && n->kind != Kind::Button) pushChange(*n, Change::Check);
}

// The text pointer belongs to the entry, so it is used at once and not freed.
void onEntryChanged(GtkEditable* editable, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  applyType(*n, gtk_entry_get_text(GTK_ENTRY(editable)));
}

// The multi-line counterpart of onEntryChanged. Here GTK returns a newly allocated copy of the
// whole text, which has to be freed.
void onBufferChanged(GtkTextBuffer* buffer, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  gchar* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
  applyType(*n, text);
  g_free(text);
}

void onComboChanged(GtkComboBox* combo, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  int active = gtk_combo_box_get_active(combo);
  // An active row means an entry was chosen from the list. With no active row and an entry field
  // present, the user has typed, so the node's selection is cleared before the text is applied. A
  // plain drop-down list with no active row reports nothing.
  if (active >= 0) {
    applySelect(*n, active);
  } else if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo)); entry && GTK_IS_ENTRY(entry)) {
    n->selection = -1;
    applyType(*n, gtk_entry_get_text(GTK_ENTRY(entry)));
  }
}

// Serves list boxes and list views. The store is flat, so the first index of the row's path is the
// row number.
void onSelectionChanged(GtkTreeSelection* sel, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  int row = -1;
  if (gtk_tree_selection_get_selected(sel, &model, &it)) {
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
  }
  // GTK also emits the signal when the selection becomes empty. A list box ignores that, while a
  // list view is told with row -1.
  if (n->kind == Kind::ListBox) {
    if (row >= 0) applySelect(*n, row);
  } else {
    applySelectRow(*n, row);
  }
}

// Tells the parent which header was clicked. The index is the one stored on the column by
// rebuildStore, so it counts the text columns from 0 even when a check box column stands before
// them.
void onColumnClicked(GtkTreeViewColumn* column, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return;
  Event e;
  e.type = EventType::Notify;
  e.source = n->self;
  e.id = n->id;
  e.code = Code::ColumnClick;
  e.column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "vel-column"));
  send(n->parent, e);
}

// GTK passes the row as a path string, which for a flat list is just the number, such as "3". The
// renderer does not change the model by itself; the check mark follows when the rows are written
// again.
void onRowToggled(GtkCellRendererToggle*, gchar* path, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  applyCheckRow(*n, std::atoi(path));
}

void onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
  Node* n = nodeOf(data);
  if (n) notifyParent(*n, EventType::Notify, Code::DoubleClick);
}

void onScaleChanged(GtkRange* range, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  // GTK's range is one wider when the two ends are equal; the layer keeps the thumb in its own.
  applySlide(*n, static_cast<int>(gtk_range_get_value(range)));
}

// The arrows carry no state that the layer writes back, so unlike the value handlers these need no
// pushing() test.
void onUp(GtkButton*, gpointer data) { if (Node* n = nodeOf(data)) applySpin(*n, 1); }
void onDown(GtkButton*, gpointer data) { if (Node* n = nodeOf(data)) applySpin(*n, -1); }

// The event names the tool bar as its source and the button's command as its id, and goes to the
// tool bar's parent.
void onToolClicked(GtkToolButton* button, gpointer data) {
  Node* n = nodeOf(data);
  if (!n) return;
  Event e;
  e.type = EventType::Command;
  e.source = n->self;
  e.id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vel-command"));
  e.code = Code::Clicked;
  send(n->parent, e);
}

// One handler for both bars: the adjustment of the vertical one is marked in withBars. Whatever
// moved the bar, the layer hears of it as thumb tracking with the new position.
void onBarChanged(GtkAdjustment* adj, gpointer data) {
  Node* n = nodeOf(data);
  if (!n || pushing()) return;
  Bar bar = g_object_get_data(G_OBJECT(adj), "vel-vertical") ? Bar::Vertical : Bar::Horizontal;
  userScroll(n->self, bar, kThumbTrack, static_cast<int>(gtk_adjustment_get_value(adj)));
}

// Returning G_SOURCE_CONTINUE makes the timer periodic; it runs until killTimer or destroyed()
// removes the source.
gboolean onTimer(gpointer data) {
  auto* t = static_cast<TimerData*>(data);
  Event e;
  e.type = EventType::Timer;
  e.id = t->id;
  send(t->widget, e);
  return G_SOURCE_CONTINUE;
}

// GLib calls this when the source goes away, so code that stops a timer just removes the source
// and must not delete the data itself.
void freeTimer(gpointer data) { delete static_cast<TimerData*>(data); }

// The input window GTK gives a button: a child of its parent's window whose
// user data is the button.
GdkWindow* eventWindow(GtkWidget* w) {
  GdkWindow* parent = gtk_widget_get_window(w);
  if (!parent) return nullptr;
  // The list belongs to GDK and must not be freed.
  GList* kids = gdk_window_peek_children(parent);
  for (GList* k = kids; k; k = k->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(k->data), &owner);
    if (owner == w) return GDK_WINDOW(k->data);
  }
  // A widget with a window of its own takes input there. For one that has neither, null tells
  // userClick that there is nothing to send pointer events to.
  return gtk_widget_get_has_window(w) ? parent : nullptr;
}

// Gives containers and canvases the raw input that GTK does not deliver to them by default. Key
// handlers are connected separately by the caller.
void listenPointer(GtkWidget* w, Node& n) {
  gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                               GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  // Layouts and drawing areas do not accept the focus by default, and without this the
  // gtk_widget_grab_focus in onButton would have no effect.
  gtk_widget_set_can_focus(w, TRUE);
  g_signal_connect(w, "button-press-event", G_CALLBACK(onButton), tag(n));
  g_signal_connect(w, "button-release-event", G_CALLBACK(onButton), tag(n));
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(onMotion), tag(n));
  g_signal_connect(w, "scroll-event", G_CALLBACK(onScrollWheel), tag(n));
  g_signal_connect(w, "draw", G_CALLBACK(onDraw), tag(n));
  // The menu key and Shift+F10: a context menu asked for from the keyboard.
  g_signal_connect(w, "popup-menu", G_CALLBACK(+[](GtkWidget*, gpointer data) -> gboolean {
                     Node* n = nodeOf(data);
                     if (!n) return FALSE;
                     // A request from the keyboard has no pointer position, which is marked with
                     // -1, -1.
                     userContextMenu(n->self, -1, -1);
                     return TRUE;
                   }),
                   tag(n));
}

// A grid of the content and its two scroll bars.
GtkWidget* withBars(Native& nv, GtkWidget* content, Node& n) {
  GtkWidget* grid = gtk_grid_new();
  // The content takes the spare room, so the bars keep their natural thickness at the right and
  // bottom edges.
  gtk_widget_set_hexpand(content, TRUE);
  gtk_widget_set_vexpand(content, TRUE);
  gtk_grid_attach(GTK_GRID(grid), content, 0, 0, 1, 1);
  for (int b = 0; b < 2; ++b) {
    // A range of one unit with a page of one: nothing to scroll until syncScroll sets real values.
    GtkAdjustment* adj = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
    if (b == 1) g_object_set_data(G_OBJECT(adj), "vel-vertical", GINT_TO_POINTER(1));
    g_signal_connect(adj, "value-changed", G_CALLBACK(onBarChanged), tag(n));
    nv.bars[b] = gtk_scrollbar_new(b == 1 ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, adj);
    // Keeps a blanket gtk_widget_show_all from revealing the bars; syncScroll decides whether they
    // are visible.
    gtk_widget_set_no_show_all(nv.bars[b], TRUE);
    if (b == 1) gtk_grid_attach(GTK_GRID(grid), nv.bars[b], 1, 0, 1, 1);
    else gtk_grid_attach(GTK_GRID(grid), nv.bars[b], 0, 1, 1, 1);
  }
  gtk_widget_show(content);
  gtk_widget_show(grid);
  return grid;
}

// Matches the store and the tree view's columns to the node. It may put a new, empty store in
// place, so a caller with rows to show has to follow it with refillRows. nv.widget must already be
// the tree view.
void rebuildStore(Node& n) {
  Native& nv = *native(n);
  GtkTreeView* tree = GTK_TREE_VIEW(nv.widget);
  // A list box has no columns of its own but still needs one to hold its text.
  int columns = std::max<int>(static_cast<int>(n.columns.size()), 1);
  // The text columns, then the rows' check boxes.
  if (!nv.store || gtk_tree_model_get_n_columns(GTK_TREE_MODEL(nv.store)) != columns + 1) {
    // With three text columns the store has four: strings at 0 to 2 and the check state at 3. The
    // check state's index therefore equals the number of text columns, which refillRows relies on.
    std::vector<GType> types(columns, G_TYPE_STRING);
    types.push_back(G_TYPE_BOOLEAN);
    GtkListStore* store = gtk_list_store_newv(columns + 1, types.data());
    gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store));
    // The tree view has already let go of the old store by now, so this releases the reference
    // kept in nv.
    if (nv.store) g_object_unref(nv.store);
    nv.store = store;
  }
  while (gtk_tree_view_get_n_columns(tree) > 0) gtk_tree_view_remove_column(tree, gtk_tree_view_get_column(tree, 0));
  if (n.kind == Kind::ListView && (n.flags & kCheckBoxes)) {
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    g_signal_connect(toggle, "toggled", G_CALLBACK(onRowToggled), tag(n));
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes("", toggle, "active", columns, nullptr);
    gtk_tree_view_append_column(tree, col);
  }
  for (int c = 0; c < columns; ++c) {
    const char* title = c < static_cast<int>(n.columns.size()) ? n.columns[c].title.c_str() : "";
    GtkTreeViewColumn* col =
        gtk_tree_view_column_new_with_attributes(title, gtk_cell_renderer_text_new(), "text", c, nullptr);
    // A column with no positive width keeps GTK's default sizing, which fits the content.
    if (c < static_cast<int>(n.columns.size()) && n.columns[c].width > 0) {
      gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(col, n.columns[c].width);
    }
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_column_set_clickable(col, TRUE);
    g_object_set_data(G_OBJECT(col), "vel-column", GINT_TO_POINTER(c));
    g_signal_connect(col, "clicked", G_CALLBACK(onColumnClicked), tag(n));
    gtk_tree_view_append_column(tree, col);
  }
}

// Writes the node's entries or rows into a store that rebuildStore has already shaped. Clearing
// the store also drops GTK's selection, so a caller that needs it kept has to restore it.
void refillRows(Node& n) {
  Native& nv = *native(n);
  GtkListStore* store = nv.store;
  gtk_list_store_clear(store);
  // The last column is the check state, so the text columns are one fewer. A row with fewer cells
  // leaves the remaining ones blank, and surplus cells are ignored.
  int columns = gtk_tree_model_get_n_columns(GTK_TREE_MODEL(store)) - 1;
  if (n.kind == Kind::ListBox) {
    for (const Entry& e : n.entries) {
      GtkTreeIter it;
      gtk_list_store_insert_with_values(store, &it, -1, 0, e.text.c_str(), -1);
    }
    return;
  }
  for (const Row& r : n.rows) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    for (int c = 0; c < columns && c < static_cast<int>(r.cells.size()); ++c)
      gtk_list_store_set(store, &it, c, r.cells[c].c_str(), -1);
    gtk_list_store_set(store, &it, columns, r.checked ? TRUE : FALSE, -1);
  }
}

// Clears the selection and then selects at most one row. If several rows of a list view are
// marked, the last one wins: with rows 1 and 4 marked, row 4 is selected.
void syncRowSelection(Node& n) {
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(native(n)->widget));
  gtk_tree_selection_unselect_all(sel);
  int row = -1;
  if (n.kind == Kind::ListBox) {
    row = n.selection;
  } else {
    for (int i = 0; i < static_cast<int>(n.rows.size()); ++i)
      if (n.rows[i].selected) row = i;
  }
  if (row < 0) return;
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(sel, path);
  gtk_tree_path_free(path);
}

// Emptying the list loses the active entry, so it is set again once the new entries are in. A
// selection of -1 leaves none active.
void refillCombo(Node& n) {
  GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(native(n)->widget);
  gtk_combo_box_text_remove_all(combo);
  for (const Entry& e : n.entries) gtk_combo_box_text_append_text(combo, e.text.c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), n.selection);
}

// GTK has no third state but a separate "inconsistent" look, so kIndeterminate becomes
// inconsistent and not active.
void syncCheck(Node& n) {
  GtkToggleButton* t = GTK_TOGGLE_BUTTON(native(n)->widget);
  gtk_toggle_button_set_inconsistent(t, n.check == kIndeterminate);
  gtk_toggle_button_set_active(t, n.check == kChecked);
}

void syncFont(Node& n) {
  GtkStyleContext* context = gtk_widget_get_style_context(native(n)->widget);
  // The previous font's provider is not recorded, so both candidates are taken off; removing one
  // that was not added does nothing. A new role that can be set on a control has to join this
  // list, or its style would stay on after a change.
  for (FontRole role : {FontRole::SmallCaption, FontRole::Dialog})
    gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(fontStyle(role)));
  // The Ui font needs no provider of its own, since the dialog-wide style sheet already sets it.
  if (n.font != FontRole::Ui)
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(fontStyle(n.font)),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A static without text draws nothing, and a GTK label is at least a line
// of text tall: it is hidden (dividers are statics two pixels tall).
bool shown(const Node& n) { return (n.flags & kVisible) && !(n.kind == Kind::Static && n.text.empty()); }

// Copies the node's text to wherever its kind shows it. The setters for edits raise "changed",
// which the handlers ignore while pushing() holds.
void syncText(Node& n) {
  Native& nv = *native(n);
  switch (n.kind) {
    case Kind::Dialog: gtk_window_set_title(GTK_WINDOW(nv.outer), n.text.c_str()); break;
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::RadioButton: gtk_button_set_label(GTK_BUTTON(nv.widget), mnemonicText(n.text).c_str()); break;
    case Kind::GroupBox:
      gtk_label_set_text_with_mnemonic(GTK_LABEL(gtk_frame_get_label_widget(GTK_FRAME(nv.widget))),
                                       mnemonicText(n.text).c_str());
      break;
    case Kind::Static:
      gtk_label_set_text_with_mnemonic(GTK_LABEL(nv.widget), mnemonicText(n.text).c_str());
      // A static is hidden while its text is empty, so a change of text can change its visibility
      // as well.
      gtk_widget_set_visible(nv.outer, shown(n));
      break;
    case Kind::Edit:
      if (n.flags & kMultiline) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(nv.widget)), n.text.c_str(), -1);
      } else {
        gtk_entry_set_text(GTK_ENTRY(nv.widget), n.text.c_str());
      }
      break;
    case Kind::ComboBox:
      // A drop-down list without an entry field has no separate text to set; its text follows from
      // the active row.
      if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(nv.widget)); entry && GTK_IS_ENTRY(entry))
        gtk_entry_set_text(GTK_ENTRY(entry), n.text.c_str());
      break;
    // These kinds have no GTK text, so a redraw lets whatever they paint pick up the new one.
    default: gtk_widget_queue_draw(nv.outer); break;
  }
}

// Rebuilds the bar from scratch, so pointers to earlier tool items are invalid afterwards.
void syncToolBar(Node& n) {
  GtkToolbar* bar = GTK_TOOLBAR(native(n)->widget);
  while (gtk_toolbar_get_n_items(bar) > 0) gtk_widget_destroy(GTK_WIDGET(gtk_toolbar_get_nth_item(bar, 0)));
  for (const ToolButton& b : n.tools) {
    GtkToolItem* item = nullptr;
    if (b.separator) {
      item = gtk_separator_tool_item_new();
    } else {
      // A string index outside the table gives a button with an empty label and not an
      // out-of-range access.
      const std::string label =
          b.stringIndex >= 0 && b.stringIndex < static_cast<int>(n.toolStrings.size()) ? n.toolStrings[b.stringIndex]
                                                                                      : std::string();
      item = gtk_tool_button_new(nullptr, label.c_str());
      gtk_tool_item_set_tooltip_text(item, label.c_str());
      g_object_set_data(G_OBJECT(item), "vel-command", GINT_TO_POINTER(b.command));
      g_signal_connect(item, "clicked", G_CALLBACK(onToolClicked), tag(n));
      gtk_widget_set_sensitive(GTK_WIDGET(item), b.enabled);
    }
    gtk_toolbar_insert(bar, item, -1);
    gtk_widget_show(GTK_WIDGET(item));
  }
}

// A drop-down's template height is that of its open list: the closed box
// takes its natural height. Other controls take at least theirs.
void requestSize(Node& n) {
  GtkWidget* outer = native(n)->outer;
  // GTK reads -1 as the natural height. Negative sizes are raised to 0, because -1 would otherwise
  // slip in with that meaning.
  int height = n.kind == Kind::ComboBox ? -1 : std::max(n.rect.height(), 0);
  gtk_widget_set_size_request(outer, std::max(n.rect.width(), 0), height);
}

// Applies the node's rect. A dialog is a top-level window and is moved and resized as such; other
// kinds are placed within the parent's GtkLayout.
void place(Node& n) {
  Native& nv = *native(n);
  if (n.kind == Kind::Dialog) {
    gtk_window_move(GTK_WINDOW(nv.outer), n.rect.left, n.rect.top);
    // GTK does not accept a window size below 1.
    gtk_window_resize(GTK_WINDOW(nv.outer), std::max(n.rect.width(), 1), std::max(n.rect.height(), 1));
    return;
  }
  GtkWidget* parent = innerOf(n.parent);
  if (!parent) return;
  requestSize(n);
  // The move is valid only for a child already in this layout. Before that the size request alone
  // is updated, and created() uses the rect when it puts the widget in.
  if (gtk_widget_get_parent(nv.outer) == parent) gtk_layout_move(GTK_LAYOUT(parent), nv.outer, n.rect.left, n.rect.top);
}

void syncScroll(Node& n) {
  Native& nv = *native(n);
  for (int b = 0; b < 2; ++b) {
    if (!nv.bars[b]) continue;
    const ScrollInfo& s = n.scroll[b];
    GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(nv.bars[b]));
    // The layer's max is inclusive and GTK's upper end is not, hence the + 1. With min 0, max 99
    // and page 10 the upper end is 100, and the largest position GTK allows is 100 - 10 = 90. A
    // page of 0 is raised to 1, so that the top position is max itself.
    gtk_adjustment_configure(adj, s.pos, s.min, s.max + 1, 1, std::max(s.page, 1), std::max(s.page, 1));
    bool shown = scrollBarShown(n.self, b == 1 ? Bar::Vertical : Bar::Horizontal);
    gtk_widget_set_visible(nv.bars[b], shown);
    // A bar whose page covers the whole range stays visible if asked for but is greyed out. With 0
    // to 99 and a page of 100, 100 > 100 fails.
    gtk_widget_set_sensitive(nv.bars[b], s.max - s.min + 1 > s.page);
  }
}

// A static's mnemonic moves the focus to the control made right after it.
void linkMnemonic(Node& n) {
  if (n.kind == Kind::Static || n.kind == Kind::GroupBox || n.kind == Kind::Image) return;
  Node* parent = find(n.parent);
  if (!parent || parent->children.size() < 2) return;
  Node* before = find(parent->children[parent->children.size() - 2]);
  if (!before || before->kind != Kind::Static || !before->native) return;
  GtkLabel* label = GTK_LABEL(native(*before)->widget);
  // Skips labels without a mnemonic and those that already have a target.
  if (gtk_label_get_mnemonic_keyval(label) != GDK_KEY_VoidSymbol && !gtk_label_get_mnemonic_widget(label))
    gtk_label_set_mnemonic_widget(label, native(n)->widget);
}

// The View that startGtk installs. Its methods fall into three groups: node life and state
// (created, changed, destroyed), services such as dialogs, menus, timers and text measuring, and
// the user... methods, which imitate input, through GTK's own signals where there is a widget to
// carry them.
class GtkView : public View {
 public:
  void created(Node& n) override {
    auto* nv = new Native;
    // Stored at once, because helpers called below, such as rebuildStore, requestSize and
    // linkMnemonic, reach the record through the node.
    n.native = nv;
    GtkWidget* w = nullptr;
    switch (n.kind) {
      // A dialog is a window around a grid of layout and scroll bars. It returns early, as the
      // shared steps at the end are for controls that go into a parent.
      case Kind::Dialog: {
        nv->outer = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_style_context_add_class(gtk_widget_get_style_context(nv->outer), kDialogClass);
        gtk_window_set_title(GTK_WINDOW(nv->outer), n.text.c_str());
        gtk_window_set_resizable(GTK_WINDOW(nv->outer), (n.flags & kResizable) != 0);
        if (n.flags & kTopMost) gtk_window_set_keep_above(GTK_WINDOW(nv->outer), TRUE);
        nv->inner = gtk_layout_new(nullptr, nullptr);
        nv->widget = nv->inner;
        GtkWidget* grid = withBars(*nv, nv->inner, n);
        gtk_container_add(GTK_CONTAINER(nv->outer), grid);
        gtk_window_set_default_size(GTK_WINDOW(nv->outer), std::max(n.rect.width(), 1), std::max(n.rect.height(), 1));
        gtk_window_move(GTK_WINDOW(nv->outer), n.rect.left, n.rect.top);
        g_signal_connect(nv->outer, "delete-event", G_CALLBACK(onDelete), tag(n));
        g_signal_connect(nv->outer, "key-press-event", G_CALLBACK(onKey), tag(n));
        g_signal_connect(nv->outer, "window-state-event", G_CALLBACK(onWindowState), tag(n));
        // Connected to the grid and not the window, so the size reported is that of the area
        // inside the window.
        g_signal_connect(grid, "size-allocate", G_CALLBACK(onSizeAllocate), tag(n));
        g_signal_connect(nv->inner, "draw", G_CALLBACK(onDraw), tag(n));
        if (n.flags & kVisible) gtk_widget_show(nv->outer);
        return;
      }
      case Kind::Button:
        w = gtk_button_new_with_mnemonic(mnemonicText(n.text).c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(onClicked), tag(n));
        if (n.flags & kDefault) gtk_widget_set_can_default(w, TRUE);
        break;
      case Kind::CheckBox:
        w = gtk_check_button_new_with_mnemonic(mnemonicText(n.text).c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(onClicked), tag(n));
        break;
      case Kind::RadioButton:
        w = gtk_radio_button_new_with_mnemonic(nullptr, mnemonicText(n.text).c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(onClicked), tag(n));
        break;
      case Kind::GroupBox: {
        // The frame gets a label made here, because the one gtk_frame_new would make does not
        // handle mnemonics. syncText relies on the label widget being a GtkLabel.
        w = gtk_frame_new(nullptr);
        GtkWidget* label = gtk_label_new_with_mnemonic(mnemonicText(n.text).c_str());
        gtk_frame_set_label_widget(GTK_FRAME(w), label);
        gtk_widget_show(label);
        break;
      }
      case Kind::Static:
        w = gtk_label_new_with_mnemonic(mnemonicText(n.text).c_str());
        // GTK centres label text by default; this puts it at the top left and lets long text wrap.
        gtk_label_set_xalign(GTK_LABEL(w), 0);
        gtk_label_set_yalign(GTK_LABEL(w), 0);
        gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
        break;
      case Kind::Image: w = gtk_image_new(); break;
      case Kind::Edit:
        // A multi-line edit is a text view inside a scrolled window, so widget and outer differ.
        // Changes are reported by the text buffer and not by the view.
        if (n.flags & kMultiline) {
          nv->widget = gtk_text_view_new();
          gtk_text_view_set_editable(GTK_TEXT_VIEW(nv->widget), !(n.flags & kReadOnly));
          g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(nv->widget)), "changed",
                           G_CALLBACK(onBufferChanged), tag(n));
          w = gtk_scrolled_window_new(nullptr, nullptr);
          gtk_container_add(GTK_CONTAINER(w), nv->widget);
          gtk_widget_show(nv->widget);
        } else {
          w = gtk_entry_new();
          // GTK's entries are at least 150 pixels wide unless told a width in characters.
          gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
          gtk_editable_set_editable(GTK_EDITABLE(w), !(n.flags & kReadOnly));
          if (n.flags & kPassword) gtk_entry_set_visibility(GTK_ENTRY(w), FALSE);
          g_signal_connect(w, "changed", G_CALLBACK(onEntryChanged), tag(n));
        }
        // nv->widget is set just for the multi-line case; a single-line edit is still in w at this
        // point.
        g_signal_connect(nv->widget ? nv->widget : w, "key-press-event", G_CALLBACK(onKey), tag(n));
        break;
      case Kind::ComboBox:
        w = (n.flags & kDropDownList) ? gtk_combo_box_text_new() : gtk_combo_box_text_new_with_entry();
        if (GtkWidget* entry = gtk_bin_get_child(GTK_BIN(w)); entry && GTK_IS_ENTRY(entry))
          gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        g_signal_connect(w, "changed", G_CALLBACK(onComboChanged), tag(n));
        break;
      case Kind::ListBox:
      case Kind::ListView: {
        // Set before rebuildStore, which works on nv->widget.
        nv->widget = gtk_tree_view_new();
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(nv->widget), n.kind == Kind::ListView);
        if (n.flags & kGrid) gtk_tree_view_set_grid_lines(GTK_TREE_VIEW(nv->widget), GTK_TREE_VIEW_GRID_LINES_BOTH);
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(nv->widget)), "changed",
                         G_CALLBACK(onSelectionChanged), tag(n));
        g_signal_connect(nv->widget, "row-activated", G_CALLBACK(onRowActivated), tag(n));
        w = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(w), nv->widget);
        gtk_widget_show(nv->widget);
        rebuildStore(n);
        break;
      }
      case Kind::TrackBar:
        // GTK needs the upper end above the lower one, so min 5 and max 5 become a range of 5 to
        // 6.
        w = gtk_scale_new_with_range((n.flags & kVertical) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                                     n.min, std::max(n.max, n.min + 1), 1);
        gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        g_signal_connect(w, "value-changed", G_CALLBACK(onScaleChanged), tag(n));
        break;
      case Kind::UpDown: {
        w = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_style_context_add_class(gtk_widget_get_style_context(w), kUpDownClass);
        GtkWidget* up = gtk_button_new_from_icon_name("pan-up-symbolic", GTK_ICON_SIZE_MENU);
        GtkWidget* down = gtk_button_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_MENU);
        for (GtkWidget* arrow : {up, down})
          gtk_image_set_pixel_size(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(arrow))), kUpDownArrow);
        g_signal_connect(up, "clicked", G_CALLBACK(onUp), tag(n));
        g_signal_connect(down, "clicked", G_CALLBACK(onDown), tag(n));
        gtk_box_pack_start(GTK_BOX(w), up, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(w), down, TRUE, TRUE, 0);
        gtk_widget_show(up);
        gtk_widget_show(down);
        break;
      }
      case Kind::ToolBar:
        w = gtk_toolbar_new();
        gtk_toolbar_set_style(GTK_TOOLBAR(w), GTK_TOOLBAR_TEXT);
        break;
      case Kind::Container:
        w = gtk_layout_new(nullptr, nullptr);
        // A container is its own child area: children are put straight into this layout.
        nv->inner = w;
        listenPointer(w, n);
        g_signal_connect(w, "key-press-event", G_CALLBACK(onKey), tag(n));
        g_signal_connect(w, "key-release-event", G_CALLBACK(onKey), tag(n));
        break;
      case Kind::Canvas: {
        nv->widget = gtk_drawing_area_new();
        listenPointer(nv->widget, n);
        g_signal_connect(nv->widget, "key-press-event", G_CALLBACK(onKey), tag(n));
        g_signal_connect(nv->widget, "key-release-event", G_CALLBACK(onKey), tag(n));
        w = withBars(*nv, nv->widget, n);
        break;
      }
    }
    // Kinds wrapped in another widget have set nv->widget already; for the rest the control is
    // also the outermost widget.
    if (!nv->widget) nv->widget = w;
    nv->outer = w;
    g_signal_connect(nv->widget, "focus-in-event", G_CALLBACK(onFocusIn), tag(n));
    gtk_widget_set_sensitive(w, !(n.flags & kDisabled));
    requestSize(n);
    linkMnemonic(n);
    // Without a parent that takes children the widget is created but not placed.
    if (GtkWidget* parent = innerOf(n.parent)) gtk_layout_put(GTK_LAYOUT(parent), w, n.rect.left, n.rect.top);
    if (shown(n)) gtk_widget_show(w);
  }

  // Undoes created(). A node without a Native record is skipped, so a second call does nothing.
  void destroyed(Node& n) override {
    Native* nv = native(n);
    if (!nv) return;
    // Removing the sources also frees their data through freeTimer, and no timer can then fire for
    // this widget.
    for (auto& [id, source] : nv->timers) g_source_remove(source);
    // Lets a runModal that is waiting on this dialog return. The loop object is released there,
    // not here.
    if (nv->loop) g_main_loop_quit(nv->loop);
    if (g_focus == n.self) g_focus = 0;
    if (nv->store) g_object_unref(nv->store);
    // This also destroys the GTK widgets inside outer, so child nodes have to be taken down before
    // their parent, while their own pointers are still valid.
    gtk_widget_destroy(nv->outer);
    delete nv;
    n.native = nullptr;
  }

  // Brings the GTK widgets in line with one aspect of the node. The node is the source and GTK the
  // copy, so nothing is read back here.
  void changed(Node& n, Change what) override {
    Native* nv = native(n);
    if (!nv) return;
    switch (what) {
      case Change::Text: syncText(n); break;
      case Change::Font: syncFont(n); break;
      case Change::Rect: place(n); break;
      case Change::Visible: gtk_widget_set_visible(nv->outer, shown(n)); break;
      case Change::Enabled: gtk_widget_set_sensitive(nv->outer, !(n.flags & kDisabled)); break;
      case Change::Check: syncCheck(n); break;
      case Change::Limit:
        if (n.kind == Kind::Edit && !(n.flags & kMultiline)) gtk_entry_set_max_length(GTK_ENTRY(nv->widget), n.limit);
        break;
      case Change::Entries:
        if (n.kind == Kind::ComboBox) refillCombo(n);
        else if (n.kind == Kind::ListBox) refillRows(n);
        break;
      case Change::Selection:
        // The active row is set first and the entry's text after it, because with a selection of
        // -1 no list entry supplies the text.
        if (n.kind == Kind::ComboBox) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(nv->widget), n.selection);
          syncText(n);
        } else if (n.kind == Kind::ListBox) {
          syncRowSelection(n);
        }
        break;
      case Change::Columns:
        // The store may have been replaced by an empty one, so the rows are written again.
        rebuildStore(n);
        refillRows(n);
        break;
      case Change::Rows:
        refillRows(n);
        // Refilling cleared the selection, so it is put back from the node.
        syncRowSelection(n);
        break;
      case Change::RowSelection: syncRowSelection(n); break;
      case Change::Range:
      case Change::Pos:
        if (n.kind == Kind::TrackBar) {
          // The range comes before the value, since GTK clamps the value to the range in force
          // when it is set.
          gtk_range_set_range(GTK_RANGE(nv->widget), n.min, std::max(n.max, n.min + 1));
          gtk_range_set_value(GTK_RANGE(nv->widget), n.pos);
        }
        break;
      case Change::ToolBar: syncToolBar(n); break;
      case Change::Icon:
        if (const char* name = iconName(n.icon)) gtk_image_set_from_icon_name(GTK_IMAGE(nv->widget), name, GTK_ICON_SIZE_DIALOG);
        else gtk_image_clear(GTK_IMAGE(nv->widget));
        break;
      case Change::Scroll: syncScroll(n); break;
      case Change::Flags:
        if (n.kind == Kind::Dialog) gtk_window_set_keep_above(GTK_WINDOW(nv->outer), (n.flags & kTopMost) != 0);
        // The check box column depends on a flag, so the columns are built anew, then the rows,
        // then the selection.
        if (n.kind == Kind::ListView) {
          rebuildStore(n);
          refillRows(n);
          syncRowSelection(n);
        }
        break;
      case Change::Redraw:
      case Change::Invalidate:
        // While the node's redraw switch is off, requests to repaint are dropped.
        if (n.redraw) gtk_widget_queue_draw(nv->outer);
        break;
    }
  }

  // Shows the dialog and runs a nested main loop until endModal or destroyed() quits it. Returns
  // the dialog's result, or -1 if it was destroyed, did not end properly, or an interrupt came
  // before it started.
  int runModal(Node& dialog) override {
    if (g_interrupted) return -1;
    Native* nv = native(dialog);
    // Kept in a local as well, because the Native record may be deleted while the loop runs.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    nv->loop = loop;
    Widget self = dialog.self;
    gtk_window_set_modal(GTK_WINDOW(nv->outer), TRUE);
    gtk_window_present(GTK_WINDOW(nv->outer));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    // Looked up again by handle: the node passed in may no longer exist, so dialog and nv must not
    // be used from here on.
    Node* n = find(self);
    if (!n) return -1;
    if (n->native) {
      native(*n)->loop = nullptr;
      gtk_window_set_modal(GTK_WINDOW(native(*n)->outer), FALSE);
    }
    return n->ended ? n->result : -1;
  }

  // Just ends the loop; runModal then reads the result from the node.
  void endModal(Node& dialog) override {
    if (Native* nv = native(dialog); nv && nv->loop) g_main_loop_quit(nv->loop);
  }

  bool setTimer(Node& n, int id, unsigned ms) override {
    // Setting an id that is already running replaces the old timer instead of adding a second one.
    killTimer(n, id);
    auto* data = new TimerData{n.self, id};
    // The source takes over data. An interval of 0 is raised to 1, since it would otherwise fire
    // on each pass of the main loop.
    native(n)->timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(ms, 1u), onTimer, data, freeTimer);
    return true;
  }

  // Returns whether a timer with that id was there. Ids are local to the widget.
  bool killTimer(Node& n, int id) override {
    Native* nv = native(n);
    auto it = nv->timers.find(id);
    if (it == nv->timers.end()) return false;
    g_source_remove(it->second);
    nv->timers.erase(it);
    return true;
  }

  FontMetrics metrics(FontRole role) override {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Averages over the 52 letters, and adding 26 rounds to the nearest pixel: a width of 364
    // gives 390 / 52 = 7, and 390 gives 416 / 52 = 8.
    Size s = measure(role, kAlphabet);
    // Rounded as the toolkit's dialog units expect.
    return FontMetrics{(s.width + 26) / 52, s.height};
  }

  Size measure(FontRole role, const std::string& text) override {
    PangoContext* context = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_from_string(fontDescription(role));
    pango_layout_set_font_description(layout, desc);
    // Empty text is measured as one space, so the height is still that of a line; the width is
    // reported as 0.
    pango_layout_set_text(layout, text.empty() ? " " : text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    pango_font_description_free(desc);
    g_object_unref(layout);
    g_object_unref(context);
    return Size{text.empty() ? 0 : w, h};
  }

  int scrollBarThickness() override {
    if (g_scrollBar == 0) {
      GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, nullptr);
      // The bar is not put into a container, so its floating reference is taken over here and
      // dropped below, which frees it.
      g_object_ref_sink(bar);
      int min = 0, natural = 0;
      gtk_widget_get_preferred_width(bar, &min, &natural);
      // At least 1, because 0 marks the value as not measured.
      g_scrollBar = std::max(natural, 1);
      g_object_unref(bar);
    }
    return g_scrollBar;
  }

  void setFocus(Node* n) override {
    if (!n || !n->native) {
      // Clears the layer's record alone; GTK's own focus stays where it is.
      g_focus = 0;
      return;
    }
    // Set before the grab, so that onFocusIn finds the widget already focused and sends neither
    // KillFocus nor SetFocus.
    g_focus = n->self;
    gtk_widget_grab_focus(native(*n)->widget);
  }

  Widget focus() override { return g_focus; }

  void setWaitCursor(bool wait) override {
    if (wait == g_wait) return;
    g_wait = wait;
    GdkDisplay* display = gdk_display_get_default();
    // A null cursor makes a window fall back to its default one.
    GdkCursor* cursor = wait ? gdk_cursor_new_from_name(display, "wait") : nullptr;
    GList* tops = gtk_window_list_toplevels();
    // Windows not yet realized have no GdkWindow and are passed over.
    for (GList* t = tops; t; t = t->next)
      if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(t->data))) gdk_window_set_cursor(gw, cursor);
    g_list_free(tops);
    // The windows hold their own references to the cursor.
    if (cursor) g_object_unref(cursor);
  }

  Point cursorPos() override {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return Point{x, y};
  }

  Size screenSize() override {
    GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
    // A display need not name a primary monitor; the first one is used then. If there is none at
    // all, the 1024 by 768 preset below stands. The size is that of the work area, which leaves
    // out panels and docks.
    if (!m) m = gdk_display_get_monitor(gdk_display_get_default(), 0);
    GdkRectangle area{0, 0, 1024, 768};
    if (m) gdk_monitor_get_workarea(m, &area);
    return Size{area.width, area.height};
  }

  int messageBox(Node* owner, const std::string& text, const std::string& caption, Buttons buttons, StockIcon icon,
                 bool topMost) override {
    GtkMessageType type = icon == StockIcon::Error     ? GTK_MESSAGE_ERROR
                          : icon == StockIcon::Warning  ? GTK_MESSAGE_WARNING
                          : icon == StockIcon::Question ? GTK_MESSAGE_QUESTION
                          : icon == StockIcon::Information ? GTK_MESSAGE_INFO
                                                           : GTK_MESSAGE_OTHER;
    // The text goes through "%s", so a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(windowOf(owner), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    if (topMost) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    struct Choice {
      const char* label;
      int id;
    };
    // The ids double as the GTK response codes and as the return value. They are positive, while
    // GTK's own responses, such as the one for a closed window, are negative.
    std::vector<Choice> choices;
    switch (buttons) {
      case Buttons::Ok: choices = {{"_OK", 1}}; break;
      case Buttons::OkCancel: choices = {{"_OK", 1}, {"_Cancel", 2}}; break;
      case Buttons::AbortRetryIgnore: choices = {{"_Abort", 3}, {"_Retry", 4}, {"_Ignore", 5}}; break;
      case Buttons::YesNoCancel: choices = {{"_Yes", 6}, {"_No", 7}, {"_Cancel", 2}}; break;
      case Buttons::YesNo: choices = {{"_Yes", 6}, {"_No", 7}}; break;
      case Buttons::RetryCancel: choices = {{"_Retry", 4}, {"_Cancel", 2}}; break;
    }
    for (const Choice& c : choices) gtk_dialog_add_button(GTK_DIALOG(box), c.label, c.id);
    int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (answer > 0) return answer;
    // Closed from the window frame: Cancel where there is one, else the last choice.
    for (const Choice& c : choices)
      if (c.id == 2) return 2;
    // For Yes and No this gives 7, and for a single OK button 1.
    return choices.back().id;
  }

  // Returns true if the user accepted and at least one path came back. Paths are appended to
  // answer.paths, and the answer is left untouched on cancel.
  bool fileDialog(const FileRequest& request, FileAnswer& answer) override {
    Node* owner = find(request.owner);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.empty() ? (request.save ? "Save" : "Open") : request.title.c_str(), windowOf(owner),
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Choosing several files makes no sense for saving, so the request is ignored there.
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.save);
    if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
    // A name to save under need not exist yet and is set as text; for opening, the name selects an
    // existing file.
    if (request.save && !request.name.empty()) gtk_file_chooser_set_current_name(chooser, request.name.c_str());
    else if (!request.name.empty()) gtk_file_chooser_select_filename(chooser, request.name.c_str());
    std::vector<GtkFileFilter*> filters;
    for (const FileFilterPair& pair : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, pair.name.c_str());
      // Copied to the heap for the filter, which deletes the copy through the callback passed
      // below. Matching is against the display name, not the full path.
      auto* patterns = new std::vector<std::string>(pair.patterns);
      gtk_file_filter_add_custom(
          filter, GTK_FILE_FILTER_DISPLAY_NAME,
          [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
            auto* p = static_cast<std::vector<std::string>*>(data);
            return info->display_name && patternsMatch(*p, info->display_name);
          },
          patterns, [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
      gtk_file_chooser_add_filter(chooser, filter);
      filters.push_back(filter);
    }
    // Filter indices count from 1, so an index of 2 picks filters[1]. An index out of range leaves
    // the choice to GTK.
    if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(filters.size()))
      gtk_file_chooser_set_filter(chooser, filters[request.filterIndex - 1]);
    bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (ok) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* s = names; s; s = s->next) {
        // Each name is copied into the answer and then freed; the list itself is freed after the
        // loop.
        answer.paths.emplace_back(static_cast<char*>(s->data));
        g_free(s->data);
      }
      g_slist_free(names);
      GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
      auto it = std::find(filters.begin(), filters.end(), chosen);
      // Back to counting from 1: the third filter is returned as 3. If the chooser reports none of
      // ours, the requested index is kept.
      answer.filterIndex = it == filters.end() ? request.filterIndex : static_cast<int>(it - filters.begin()) + 1;
    }
    gtk_widget_destroy(dialog);
    return ok && !answer.paths.empty();
  }

  // Runs the menu in a nested loop and returns the picked command, or 0 if it was dismissed. at is
  // in screen coordinates.
  int popupMenu(Node* owner, const std::vector<MenuEntry>& entries, Point at) override {
    MenuRun run;
    GtkWidget* menu = buildMenu(entries, run);
    // Takes over the floating reference, so the menu lives until the unref at the end. run must
    // outlive it, since the item handlers point to it.
    g_object_ref_sink(menu);
    GtkWindow* top = windowOf(owner);
    GdkWindow* anchor = top ? gtk_widget_get_window(GTK_WIDGET(top)) : nullptr;
    // Made before the menu is shown, because the "deactivate" handler quits this loop.
    run.loop = g_main_loop_new(nullptr, FALSE);
    // The item's activate comes right after the menu's deactivate, in the same
    // dispatch, so leaving the loop there still sees the pick.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
                       g_main_loop_quit(static_cast<MenuRun*>(data)->loop);
                     }),
                     &run);
    // The click or key that asked for the menu, when there is one, lets GTK
    // place it on that event's seat.
    GdkEvent* trigger = gtk_get_current_event();
    if (anchor) {
      int ox = 0, oy = 0;
      gdk_window_get_origin(anchor, &ox, &oy);
      // GTK wants the place relative to the anchor window: at 500, 300 with the window's origin at
      // 420, 260 gives 80, 40.
      GdkRectangle r{at.x - ox, at.y - oy, 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(menu), anchor, &r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
    }
    if (trigger) gdk_event_free(trigger);
    // If GTK could not show the menu there will be no "deactivate" to end the loop, so it is not
    // entered.
    if (gtk_widget_get_visible(menu)) g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return run.picked;
  }

  // colour supplies the starting value and is changed on OK alone. The custom colours are offered
  // as a palette, eight to a row, and are not written back.
  bool colourDialog(Node* owner, Colour& colour, Colour custom[16]) override {
    GtkWidget* dialog = gtk_color_chooser_dialog_new("Colour", windowOf(owner));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    GdkRGBA palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = GdkRGBA{custom[i].r / 255.0, custom[i].g / 255.0, custom[i].b / 255.0, 1.0};
    // Adding a palette replaces GTK's built-in ones.
    gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, 8, 16, palette);
    GdkRGBA start{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1.0};
    gtk_color_chooser_set_rgba(chooser, &start);
    bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (ok) {
      GdkRGBA c;
      gtk_color_chooser_get_rgba(chooser, &c);
      // Clamps and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
      auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
      colour = Colour{byte(c.red), byte(c.green), byte(c.blue)};
    }
    gtk_widget_destroy(dialog);
    return ok;
  }

  bool folderDialog(Node* owner, const std::string& title, const std::string& start, const std::string& root,
                    std::string& chosen) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.empty() ? "Folder" : title.c_str(), windowOf(owner),
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK cannot confine the chooser below a folder: the root is offered as a
    // shortcut and is where browsing starts when no start path is given.
    if (!root.empty()) gtk_file_chooser_add_shortcut_folder(chooser, root.c_str(), nullptr);
    // The start path wins over the root; with both empty the chooser picks its own folder.
    const std::string& first = start.empty() ? root : start;
    if (!first.empty()) gtk_file_chooser_set_current_folder(chooser, first.c_str());
    bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    if (ok) {
      gchar* name = gtk_file_chooser_get_filename(chooser);
      // GTK returns null when the selection has no local path. That counts as no choice, and
      // chosen keeps its old value.
      ok = name != nullptr;
      if (name) chosen = name;
      g_free(name);
    }
    gtk_widget_destroy(dialog);
    return ok;
  }

  void drawIcon(cairo_t* cr, int x, int y, StockIcon icon) override {
    const char* name = iconName(icon);
    if (!name) return;
    // The forced size scales the icon to 32 pixels if the theme has another size. An icon missing
    // from the theme draws nothing.
    GdkPixbuf* pixbuf =
        gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name, 32, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (!pixbuf) return;
    gdk_cairo_set_source_pixbuf(cr, pixbuf, x, y);
    cairo_paint(cr);
    g_object_unref(pixbuf);
  }

  void beep() override { gdk_display_beep(gdk_display_get_default()); }

  void processEvents() override {
    // Handles what is already pending without blocking, up to the round limit.
    for (int i = 0; i < kMaxEventRounds && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  }

  // Imitates a click. An unmapped button cannot receive pointer events, so the click is then
  // applied directly.
  void userClick(Node& n) override {
    GtkWidget* w = native(n)->widget;
    GdkWindow* input = eventWindow(w);
    if (!gtk_widget_get_mapped(w) || !input) {
      applyClick(n);
      return;
    }
    // A press and a release at the middle of the button, through GTK's own
    // event path, as the pointer would give them.
    int width = gdk_window_get_width(input), height = gdk_window_get_height(input);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* e = gdk_event_new(type);
      // gdk_event_free releases the event's window, so the event needs a reference of its own.
      e->button.window = GDK_WINDOW(g_object_ref(input));
      e->button.send_event = TRUE;
      e->button.time = GDK_CURRENT_TIME;
      e->button.x = width / 2.0;
      e->button.y = height / 2.0;
      e->button.button = 1;
      // GTK's event handling asks an event for its device, which a hand-made event does not have
      // until it is set.
      gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(e);
      gdk_event_free(e);
    }
    // Handles what the click queued before the caller goes on to look at the result.
    processEvents();
  }

  // Sets the text in the GTK control, whose "changed" signal then leads to applyType as typing
  // would. Widgets without a text control get applyType directly.
  void userType(Node& n, const std::string& text) override {
    Native* nv = native(n);
    if (n.kind == Kind::Edit && !(n.flags & kMultiline)) gtk_entry_set_text(GTK_ENTRY(nv->widget), text.c_str());
    else if (n.kind == Kind::Edit)
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(nv->widget)), text.c_str(), -1);
    else if (GtkWidget* entry = n.kind == Kind::ComboBox ? gtk_bin_get_child(GTK_BIN(nv->widget)) : nullptr;
             entry && GTK_IS_ENTRY(entry))
      gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    else
      applyType(n, text);
  }

  // Works through the signals: the combo box reaches onComboChanged and the list box
  // onSelectionChanged, which apply the choice to the node.
  void userSelect(Node& n, int index) override {
    Native* nv = native(n);
    if (n.kind == Kind::ComboBox) {
      gtk_combo_box_set_active(GTK_COMBO_BOX(nv->widget), index);
    } else if (n.kind == Kind::ListBox && index >= 0) {
      GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
      gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(nv->widget)), path);
      gtk_tree_path_free(path);
    }
  }

  void userSlide(Node& n, int pos) override {
    GtkRange* range = GTK_RANGE(native(n)->widget);
    // The bounds are sorted first, because std::clamp needs the lower one first and min may exceed
    // max: with min 10 and max 0 the position is kept within 0 to 10.
    pos = std::clamp(pos, std::min(n.min, n.max), std::max(n.min, n.max));
    // GTK reports no change when the thumb stays where it is.
    if (static_cast<int>(gtk_range_get_value(range)) == pos) applySlide(n, pos);
    else gtk_range_set_value(range, pos);
  }

  // Goes through onSelectionChanged like a click on the row; a negative row is ignored.
  void userSelectRow(Node& n, int row) override {
    if (row < 0) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(native(n)->widget)), path);
    gtk_tree_path_free(path);
  }
};

}  // namespace
}  // namespace detail

// Returns whether the GTK back end is in use. If a back end was chosen earlier, nothing is set up
// again, and the result says whether that one is GTK.
bool startGtk() {
  if (backEnd() != BackEnd::None) return backEnd() == BackEnd::Gtk;
  // The process keeps the C locale: numbers are read and written in it.
  gtk_disable_setlocale();
  // Fails without ending the process when no display can be opened, so the caller may choose
  // another back end.
  if (!gtk_init_check(nullptr, nullptr)) return false;
  // Has to follow the initialisation, since it uses the default screen.
  detail::installCompactStyle();
  detail::setView(std::make_unique<detail::GtkView>(), BackEnd::Gtk);
  return true;
}

// Closes the windows on SIGINT, SIGTERM or when the pipe behind fd is closed. Does nothing under
// another back end.
void closeOnInterrupt(int fd) {
  if (backEnd() != BackEnd::Gtk) return;
  // GLib runs these callbacks from the main loop and not inside the signal handler, so onInterrupt
  // may call GTK.
  for (int sig : {SIGINT, SIGTERM}) g_unix_signal_add(sig, detail::onInterrupt, nullptr);
  struct stat s {};
  // Just a pipe is watched; a terminal, a regular file or an invalid descriptor is left alone.
  if (fd >= 0 && fstat(fd, &s) == 0 && S_ISFIFO(s.st_mode))
    g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR), detail::onPipeClosed, nullptr);
}

namespace gtk {

GtkWidget* nativeWidget(Widget w) {
  detail::Node* n = detail::find(w);
  // The native pointer has the type cast to below under the GTK back end alone, hence the back end
  // test.
  if (!n || !n->native || backEnd() != BackEnd::Gtk) return nullptr;
  return static_cast<detail::Native*>(n->native)->widget;
}

// Returns the outermost GTK widget: the window itself for a dialog, and for a control the widget
// that sits in the parent's layout.
GtkWidget* nativeWindow(Widget w) {
  detail::Node* n = detail::find(w);
  if (!n || !n->native || backEnd() != BackEnd::Gtk) return nullptr;
  return static_cast<detail::Native*>(n->native)->outer;
}

}  // namespace gtk
}  // namespace platform::ui
