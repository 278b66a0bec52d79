#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Our window toolkit layer for the tool windows: a tree of widgets with the
// operations the toolkit above needs, over one of two back ends. The GTK back
// end shows real windows; the headless one keeps the same widgets in memory and
// answers modal dialogs from a script the tests queue (platform/ui/headless.h).
// Everything runs on the thread that first used the layer.
namespace platform::ui {

using Widget = std::uintptr_t;  // 0 is no widget

struct Point {
  int x = 0;
  int y = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Colour&) const = default;
};

enum class Kind : std::uint8_t {
  Dialog,     // a top-level window whose children sit at fixed positions
  Button,
  CheckBox,
  RadioButton,
  GroupBox,
  Static,
  Image,      // a static showing a standard icon
  Edit,
  ComboBox,
  ListBox,    // a list of one column without a header
  ListView,   // rows of cells under a header
  TrackBar,
  UpDown,
  ToolBar,
  Container,  // a drawn child window that holds children of its own
  Canvas      // a drawn child window
};

// Creation options of ours; the toolkit translates its style words into them.
inline constexpr std::uint32_t kVisible = 1u << 0;
inline constexpr std::uint32_t kDisabled = 1u << 1;
inline constexpr std::uint32_t kMultiline = 1u << 2;
inline constexpr std::uint32_t kReadOnly = 1u << 3;
inline constexpr std::uint32_t kThreeState = 1u << 4;
inline constexpr std::uint32_t kDefault = 1u << 5; // the default push button
inline constexpr std::uint32_t kPassword = 1u << 6;
inline constexpr std::uint32_t kGrid = 1u << 7; // list view: grid lines and full-row selection
inline constexpr std::uint32_t kVertical = 1u << 8; // track bar and up-down orientation
inline constexpr std::uint32_t kDropDownList = 1u << 9; // combo box without an entry
inline constexpr std::uint32_t kTopMost = 1u << 10;
inline constexpr std::uint32_t kResizable = 1u << 11;
inline constexpr std::uint32_t kTabStop = 1u << 12;
inline constexpr std::uint32_t kCheckBoxes = 1u << 13; // list view: a check box before each row

enum class Bar : std::uint8_t { Horizontal, Vertical };

struct ScrollInfo {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  bool keepVisible = false;  // shown disabled when there is nothing to scroll
};

// Scroll requests, numbered as the toolkit's callers expect.
enum ScrollRequest : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,
  kThumbTrack = 5,
  kTop = 6,
  kBottom = 7,
  kEndScroll = 8
};

// What a control tells its parent.
enum class Code : std::uint16_t {
  Clicked,       // a button was pressed (check boxes after toggling)
  EditChange,    // an edit's text changed
  SelChange,     // a combo box or list box selection changed
  ItemChanged,   // a list view's selection changed
  ColumnClick,   // a list view's header was clicked (Event::column)
  DoubleClick,   // a list view row was activated
  KeyDown,       // a key went down in a control that reports keys (Event::key)
  DeltaPos       // an up-down control was pressed (Event::pos holds the delta)
};

enum class EventType : std::uint8_t {
  Create,
  Destroy,
  InitDialog,
  Command,     // from a child control: id, code, source
  Notify,      // from a child control: id, code, source, and the codes' fields
  Size,        // width, height, sizeType
  ContextMenu, // source, x, y (screen; -1, -1 from the keyboard)
  Timer,       // id
  Close,
  HScroll,     // request, pos, source (0: the window's own bar)
  VScroll,
  Char,        // key: the character
  KeyDown,     // key: the virtual key; repeat, scan, flags
  KeyUp,
  ButtonDown,  // button 0 left, 1 right, 2 middle; keys, x, y
  ButtonUp,
  ButtonDoubleClick,
  MouseMove,
  MouseWheel,  // delta: 120 a notch, positive away from the user
  Paint,       // painter
  EraseBackground,
  SetFocus,
  KillFocus,
  MouseActivate,
  InitMenu,
  InitMenuPopup,
  SetFont,     // font, redraw
  User         // message, wParam, lParam: a toolkit window's own messages
};

enum class FontRole : std::uint8_t { Ui, SmallCaption, Dialog };

// Modifier keys held during a mouse event (Event::keys).
inline constexpr std::uint32_t kShiftHeld = 1u << 0;
inline constexpr std::uint32_t kControlHeld = 1u << 1;
inline constexpr std::uint32_t kAltHeld = 1u << 2;

enum SizeType : int { kRestored = 0, kMinimized = 1, kMaximized = 2 };

class Painter;

struct Event {
  EventType type = EventType::User;
  Widget source = 0;
  int id = 0;
  Code code = Code::Clicked;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int sizeType = kRestored;
  std::uint32_t key = 0;
  int repeat = 1;
  int scan = 0;
  std::uint32_t keyFlags = 0;
  int button = 0;
  std::uint32_t keys = 0;
  int request = 0;
  int pos = 0;
  int delta = 0;
  int column = 0;
  Painter* painter = nullptr;
  FontRole font = FontRole::Ui;
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::intptr_t result = 0;
};

// Receives the events of the widgets it is set on; answers whether it handled one.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool onEvent(Widget self, Event& event) = 0;
};

struct CreateSpec {
  Kind kind = Kind::Static;
  Widget parent = 0;
  Rect rect;  // in the parent's client area; a dialog's on the screen
  std::string text;
  int id = 0;
  std::uint32_t flags = kVisible;
  std::string className;  // the toolkit's class name, kept for lookups
  Sink* sink = nullptr;
};

// --- Widgets ---------------------------------------------------------------

// Null before a back end started or when the parent is gone.
Widget create(const CreateSpec& spec);
// Destroys the widget and its descendants, children first; each gets Destroy.
void destroy(Widget w);
bool exists(Widget w);
Kind kindOf(Widget w);
const char* className(Widget w);
Widget parentOf(Widget w);
std::vector<Widget> children(Widget w);
Widget findChild(Widget parent, int id);
int idOf(Widget w);
void setSink(Widget w, Sink* sink);
Sink* sinkOf(Widget w);
// One word of the toolkit's own per window.
void setUserData(Widget w, std::uintptr_t value);
std::uintptr_t userData(Widget w);

void setText(Widget w, const std::string& text);
std::string text(Widget w);
// The font a control shows its text in; the Ui font until set.
void setFont(Widget w, FontRole font);
FontRole font(Widget w);

// In the parent's client area (a dialog's: on the screen).
Rect rect(Widget w);
Rect screenRect(Widget w);
void move(Widget w, const Rect& r, bool repaint);
// The client area, (0, 0) top-left, less the scroll bars that show.
Rect clientRect(Widget w);

void show(Widget w, bool visible);
bool isVisible(Widget w);
void enable(Widget w, bool enabled);
bool isEnabled(Widget w);
std::uint32_t flags(Widget w);
void setFlag(Widget w, std::uint32_t flag, bool on);

void setFocus(Widget w);
Widget focus();
bool isDescendant(Widget ancestor, Widget w);

void invalidate(Widget w);
void setRedraw(Widget w, bool on);
// Moves the children by (dx, dy) when asked and repaints.
void scroll(Widget w, int dx, int dy, bool children);

// Hands the event to the widget's sink; answers whether it was handled.
bool send(Widget w, Event& event);

// --- Buttons ---------------------------------------------------------------
enum CheckState : int { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };
void setCheck(Widget w, int state);
int check(Widget w);

// --- Edit ------------------------------------------------------------------
void setTextLimit(Widget w, int limit);  // characters; 0 none
int textLimit(Widget w);
void appendText(Widget w, const std::string& text);

// --- Combo box and list box entries ---------------------------------------
int entryInsert(Widget w, int index, const std::string& text);  // -1 appends; answers the index or -1
bool entryDelete(Widget w, int index);
void entriesClear(Widget w);
int entryCount(Widget w);
std::string entryText(Widget w, int index);
bool setEntryData(Widget w, int index, std::intptr_t data);
std::intptr_t entryData(Widget w, int index);
int selection(Widget w);
bool select(Widget w, int index);  // -1 clears; false for an index that does not exist

// --- List view -------------------------------------------------------------
int columnInsert(Widget w, int index, const std::string& title, int width, int image);
int columnCount(Widget w);
std::string columnTitle(Widget w, int column);
bool setColumnTitle(Widget w, int column, const std::string& title);
int columnWidth(Widget w, int column);
int columnImage(Widget w, int column);
bool setColumnImage(Widget w, int column, int image);
int rowInsert(Widget w, int index, std::intptr_t data);
void rowsClear(Widget w);
int rowCount(Widget w);
bool setCell(Widget w, int row, int column, const std::string& text);
std::string cell(Widget w, int row, int column);
bool setRowData(Widget w, int row, std::intptr_t data);
std::intptr_t rowData(Widget w, int row);
bool setRowImage(Widget w, int row, int image);
int rowImage(Widget w, int row);
// The row's check box, shown with kCheckBoxes.
bool setRowChecked(Widget w, int row, bool checked);
bool rowChecked(Widget w, int row);
bool rowSelected(Widget w, int row);
bool rowFocused(Widget w, int row);
bool selectRow(Widget w, int row);  // selects and focuses it, clearing the others
// Puts the rows in the order given (order[i] is the old index of new row i).
bool reorderRows(Widget w, const std::vector<int>& order);
// The row's rectangle in the list's client area.
bool rowRect(Widget w, int row, Rect& out);

// --- Track bar and up-down ---------------------------------------------------
void setRange(Widget w, int min, int max);
int rangeMin(Widget w);
int rangeMax(Widget w);
void setPos(Widget w, int pos);
int pos(Widget w);
void setBuddy(Widget w, Widget buddy);
Widget buddy(Widget w);

// --- Tool bar --------------------------------------------------------------
struct ToolButton {
  int image = -1;
  int command = -1;
  bool separator = false;
  bool enabled = true;
  int style = 0;
  int stringIndex = -1;
};
int toolImageAdd(Widget w, int count);  // answers the first new image's index
// A button's label, named by its stringIndex; answers the new string's index.
int toolStringAdd(Widget w, const std::string& text);
std::string toolString(Widget w, int index);  // empty when there is none
int toolButtonAdd(Widget w, const ToolButton& button);  // answers the new count or -1
bool toolButtonDelete(Widget w, int index);
int toolButtonCount(Widget w);

// --- Images ----------------------------------------------------------------
enum class StockIcon : std::uint8_t { None, Information, Question, Error, Warning, Application };
void setIcon(Widget w, StockIcon icon);
StockIcon icon(Widget w);

// --- Scroll bars of a dialog or canvas --------------------------------------
// Clamps the position to min .. max - page + 1 and answers it.
int setScrollInfo(Widget w, Bar bar, const ScrollInfo& info, bool redraw);
bool scrollInfo(Widget w, Bar bar, ScrollInfo& out);
// Sets only the position (clamped) and answers it.
int setScrollPos(Widget w, Bar bar, int pos);
bool scrollBarShown(Widget w, Bar bar);

// --- Timers ----------------------------------------------------------------
bool setTimer(Widget w, int id, unsigned milliseconds);
bool killTimer(Widget w, int id);

// --- Modal loops -------------------------------------------------------------
// Shows the dialog and runs until endModal; answers its value, -1 when it cannot run.
int runModal(Widget dialog);
void endModal(Widget dialog, int result);
bool inModal(Widget dialog);

// --- Text ------------------------------------------------------------------
struct FontMetrics {
  int averageWidth = 0;  // of A-Z and a-z
  int height = 0;
};
FontMetrics fontMetrics(FontRole role);
Size measureText(FontRole role, const std::string& text);

// The system's simple beep, for an action that has nothing to act on.
void beep();

// --- Cursor ----------------------------------------------------------------
void setWaitCursor(bool wait);
bool waitCursor();
Point cursorPos();
Size screenSize();

// --- Standard dialogs --------------------------------------------------------
enum class Buttons : std::uint8_t { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
// Answers the pressed button's number: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
int messageBox(Widget owner, const std::string& text, const std::string& caption, Buttons buttons,
               StockIcon icon, bool topMost);

struct FileFilterPair {
  std::string name;
  std::vector<std::string> patterns;
};

struct FileRequest {
  Widget owner = 0;
  bool save = false;
  bool multiple = false;
  bool confirmOverwrite = false;
  std::string title;
  std::string folder;
  std::string name;
  std::string defaultExtension;  // without the dot
  std::vector<FileFilterPair> filters;
  int filterIndex = 0;  // 1-based, 0 none
};

struct FileAnswer {
  std::vector<std::string> paths;  // full paths
  int filterIndex = 0;
  bool extensionDiffers = false;  // a chosen name's extension is not the default one
};

// False when cancelled. A save answer without an extension gets the default
// one; a save over an existing file asks first when confirmOverwrite is set.
bool fileDialog(const FileRequest& request, FileAnswer& answer);
bool colourDialog(Widget owner, Colour& colour, Colour custom[16]);
bool folderDialog(Widget owner, const std::string& title, const std::string& start, const std::string& root,
                  std::string& chosen);

// Answers true when a pattern list ("*.txt;*.log") matches the name, letter case ignored.
bool patternsMatch(const std::vector<std::string>& patterns, const std::string& name);
std::vector<std::string> splitPatterns(const std::string& list);

// --- Popup menus -----------------------------------------------------------
struct MenuEntry {
  std::string text;  // empty: a separator
  int command = 0;
  bool checked = false;
  bool enabled = true;
  std::vector<MenuEntry> submenu;  // not empty: the entry opens it and has no command
};
// Shows the menu at the screen point until an entry is picked or the menu is
// dismissed; answers the picked entry's command, 0 for none.
int popupMenu(Widget owner, const std::vector<MenuEntry>& entries, Point at);

// --- Back end --------------------------------------------------------------
enum class BackEnd : std::uint8_t { None, Gtk, Headless };
BackEnd backEnd();
// Starts GTK when nothing has started yet; false when there is no display.
// Library platform_ui_gtk: only the programs that show GTK windows link it,
// and nothing shows before a back end was started.
bool startGtk();
// Runs the pending events of the back end once (GTK: without blocking).
void processEvents();

}  // namespace platform::ui
