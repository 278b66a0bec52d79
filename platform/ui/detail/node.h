#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

typedef struct _cairo cairo_t;

// The widgets' state, which both back ends share: the headless one keeps only
// this, the GTK one mirrors it into its widgets and writes the user's changes back.
namespace platform::ui::detail {

struct Column {
  std::string title;
  int width = 0;
  int image = -1;
};

struct Row {
  std::vector<std::string> cells;
  std::intptr_t data = 0;
  int image = -1;
  bool selected = false;
  bool focused = false;
  bool checked = false;
};

struct Entry {
  std::string text;
  std::intptr_t data = 0;
};

struct Node {
  Widget self = 0;
  Kind kind = Kind::Static;
  Widget parent = 0;
  std::vector<Widget> children;
  Rect rect;
  std::string text;
  FontRole font = FontRole::Ui;
  int id = 0;
  std::uint32_t flags = 0;
  std::string className;
  Sink* sink = nullptr;
  std::uintptr_t user = 0;

  int check = kUnchecked;
  int limit = 0;
  std::vector<Entry> entries;
  int selection = -1;
  std::vector<Column> columns;
  std::vector<Row> rows;
  int min = 0;
  int max = 100;
  int pos = 0;
  Widget buddy = 0;
  std::vector<ToolButton> tools;
  std::vector<std::string> toolStrings;
  int images = 0;
  StockIcon icon = StockIcon::None;
  ScrollInfo scroll[2];
  bool redraw = true;

  bool modal = false;
  bool ended = false;
  int result = 0;

  void* native = nullptr;  // the back end's own object
};

enum class Change : std::uint8_t {
  Text, Rect, Visible, Enabled, Check, Limit, Entries, Selection, Columns, Rows, RowSelection,
  Range, Pos, ToolBar, Icon, Scroll, Redraw, Flags, Invalidate, Font
};

class View {
 public:
  virtual ~View() = default;
  virtual void created(Node& node) = 0;
  virtual void destroyed(Node& node) = 0;
  virtual void changed(Node& node, Change what) = 0;
  virtual int runModal(Node& dialog) = 0;
  virtual void endModal(Node& dialog) = 0;
  virtual bool setTimer(Node& node, int id, unsigned milliseconds) = 0;
  virtual bool killTimer(Node& node, int id) = 0;
  virtual FontMetrics metrics(FontRole role) = 0;
  virtual Size measure(FontRole role, const std::string& text) = 0;
  virtual int scrollBarThickness() = 0;
  virtual void setFocus(Node* node) = 0;
  virtual Widget focus() = 0;
  virtual void setWaitCursor(bool wait) = 0;
  virtual Point cursorPos() = 0;
  virtual Size screenSize() = 0;
  virtual int messageBox(Node* owner, const std::string& text, const std::string& caption, Buttons buttons,
                         StockIcon icon, bool topMost) = 0;
  // The user's choice as typed, before the common post-processing.
  virtual bool fileDialog(const FileRequest& request, FileAnswer& answer) = 0;
  virtual bool colourDialog(Node* owner, Colour& colour, Colour custom[16]) = 0;
  virtual bool folderDialog(Node* owner, const std::string& title, const std::string& start,
                            const std::string& root, std::string& chosen) = 0;
  virtual int popupMenu(Node* owner, const std::vector<MenuEntry>& entries, Point at) = 0;
  virtual void processEvents() = 0;
  virtual void beep() {}
  // A standard icon of 32 pixels; nothing where the back end has none.
  virtual void drawIcon(cairo_t*, int, int, StockIcon) {}

  // User actions: the headless view applies them to the state, the GTK view
  // makes its widget act, and its signals apply them.
  virtual void userClick(Node& node) = 0;
  virtual void userType(Node& node, const std::string& text) = 0;
  virtual void userSelect(Node& node, int index) = 0;
  virtual void userSelectRow(Node& node, int row) = 0;
  virtual void userSlide(Node& node, int pos) = 0;
};

Node* find(Widget w);
// The started back end's view; null before one starts.
View* view();
void setView(std::unique_ptr<View> view, BackEnd kind);

// The shared parts of what a user does, called by the views.
void applyClick(Node& node);
void applyType(Node& node, const std::string& text);
void applySelect(Node& node, int index);
void applySelectRow(Node& node, int row);
// Toggles a row's check box, as a click on it does.
void applyCheckRow(Node& node, int row);
// A track bar moved to pos (kept in its range); an up-down pressed, delta +1 up.
void applySlide(Node& node, int pos);
void applySpin(Node& node, int delta);
// Sends a control's command or notification to its parent.
void notifyParent(Node& node, EventType type, Code code);
// True while the layer pushes its state into the view, so that the view's
// signals do not feed it back.
bool pushing();
// Mirrors a state change into the view, as every setter does.
void pushChange(Node& node, Change what);

}  // namespace platform::ui::detail
