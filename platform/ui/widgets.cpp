/*
 * Keeps the widget tree as nodes in one shared layer and passes state changes on to the view of
 * the running back end. A public call looks up the handle, changes the node and then pushes a
 * Change to the view. In the other direction the apply functions carry out a user's action on a
 * node and tell the parent's sink by an event, while the user functions start such actions or send
 * input events directly. A view must be set before create can work. Sinks may destroy widgets
 * while they handle an event, so a node pointer must be looked up again before it is used after a
 * send.
 */
#include <algorithm>
#include <map>

#include "platform/ui/detail/node.h"
#include "platform/ui/headless.h"

namespace platform::ui {
namespace detail {
namespace {

// The state shared by the whole layer. Nodes are held by pointer, so a Node stays at its address
// while others are added or removed. Handles count up from 1, because 0 means no widget, and an
// old handle therefore does not come to name a newer widget.
struct Layer {
  std::map<Widget, std::unique_ptr<Node>> nodes;
  Widget next = 1;
  std::unique_ptr<View> view;
  BackEnd kind = BackEnd::None;
  int pushDepth = 0;
  bool wait = false;
};

// Built on first use, so it does not depend on the order in which global objects are initialised.
Layer& layer() {
  static Layer l;
  return l;
}

// Every state change the view mirrors goes through here.
void push(Node& n, Change what) {
  Layer& l = layer();
  if (!l.view) return;
  // A depth rather than a flag: a push made from inside changed() returns to depth 1, not 0, so
  // pushing() stays true until the outermost call is done.
  ++l.pushDepth;
  l.view->changed(n, what);
  --l.pushDepth;
}

bool isList(const Node& n) { return n.kind == Kind::ListView || n.kind == Kind::ListBox; }
bool hasEntries(const Node& n) { return n.kind == Kind::ComboBox || n.kind == Kind::ListBox; }

// The highest position still shows a full page: with min 0, max 99 and page 10 it is 99 - 10 + 1 =
// 90. A page of 0 counts as 1, giving 99. When the page is larger than the range, top is raised to
// min, which std::clamp needs for valid bounds.
int clampPos(const ScrollInfo& s, int p) {
  int top = s.max - std::max(s.page, 1) + 1;
  if (top < s.min) top = s.min;
  return std::clamp(p, s.min, top);
}

}  // namespace

// Gives null for 0 and for handles of destroyed widgets, which lets the public calls treat a stale
// handle as harmless. The pointer is good only until the widget is destroyed.
Node* find(Widget w) {
  if (w == 0) return nullptr;
  auto& nodes = layer().nodes;
  auto it = nodes.find(w);
  return it == nodes.end() ? nullptr : it->second.get();
}

View* view() { return layer().view.get(); }

// Takes ownership of the view and destroys the one before it. Existing nodes are neither removed
// nor announced to the new view.
void setView(std::unique_ptr<View> v, BackEnd kind) {
  layer().view = std::move(v);
  layer().kind = kind;
}

// True while the view is being called through push or create, so a back end can tell a change made
// by code from one made by the user.
bool pushing() { return layer().pushDepth > 0; }

void pushChange(Node& n, Change what) { push(n, what); }

// A widget without a parent tells nobody: send finds no node for handle 0.
void notifyParent(Node& n, EventType type, Code code) {
  Event e;
  e.type = type;
  e.source = n.self;
  e.id = n.id;
  e.code = code;
  send(n.parent, e);
}

// Carries out a click before the parent hears of it, so a Clicked handler reads the new state.
// Other kinds of button change nothing and only notify. The clicked node's own check is not pushed
// to the view, only that of the radio buttons it clears.
void applyClick(Node& n) {
  if (n.kind == Kind::CheckBox) {
    // Three states go round 0, 1, 2, 0. With two states checked becomes unchecked, and anything
    // else, indeterminate included, becomes checked.
    n.check = (n.flags & kThreeState) ? (n.check + 1) % 3 : (n.check == kChecked ? kUnchecked : kChecked);
  } else if (n.kind == Kind::RadioButton) {
    if (Node* p = find(n.parent)) {
      for (Widget c : p->children) {
        Node* s = find(c);
        // The group is all radio buttons under the same parent; group boxes and order play no
        // part. Only buttons that were on are changed and pushed.
        if (s && s != &n && s->kind == Kind::RadioButton && s->check != kUnchecked) {
          s->check = kUnchecked;
          push(*s, Change::Check);
        }
      }
    }
    n.check = kChecked;
  }
  notifyParent(n, EventType::Command, Code::Clicked);
}

// Replaces the whole text rather than adding to it, cut to the limit when one is set. The parent
// is told, but nothing is pushed to the view.
void applyType(Node& n, const std::string& text) {
  n.text = (n.limit > 0 && static_cast<int>(text.size()) > n.limit) ? text.substr(0, n.limit) : text;
  notifyParent(n, EventType::Command, Code::EditChange);
}

// An index of -1 clears the selection; other indexes outside the entries are ignored without an
// event. The combo box's text is updated before the notice, so the handler can read the new choice
// through either text() or selection().
void applySelect(Node& n, int index) {
  if (index < -1 || index >= static_cast<int>(n.entries.size())) return;
  n.selection = index;
  if (n.kind == Kind::ComboBox && index >= 0) n.text = n.entries[index].text;
  notifyParent(n, EventType::Command, Code::SelChange);
}

// Leaves exactly one row selected and focused, or none when no row has the index, as with -1.
// Unlike selectRow it notifies the parent and pushes nothing.
void applySelectRow(Node& n, int row) {
  for (int i = 0; i < static_cast<int>(n.rows.size()); ++i) {
    n.rows[i].selected = (i == row);
    n.rows[i].focused = (i == row);
  }
  notifyParent(n, EventType::Notify, Code::ItemChanged);
}

void applyCheckRow(Node& n, int row) {
  if (row < 0 || row >= static_cast<int>(n.rows.size())) return;
  n.rows[row].checked = !n.rows[row].checked;
  push(n, Change::Rows);
  notifyParent(n, EventType::Notify, Code::ItemChanged);
}

// The range may be given with min above max, so its ends are sorted before clamping: with 100 to 0
// a position of 120 becomes 100. The parent then hears a scroll event with the clamped position.
void applySlide(Node& n, int p) {
  n.pos = std::clamp(p, std::min(n.min, n.max), std::max(n.min, n.max));
  push(n, Change::Pos);
  Event e;
  e.type = (n.flags & kVertical) ? EventType::VScroll : EventType::HScroll;
  e.source = n.self;
  e.request = kThumbTrack;
  e.pos = n.pos;
  send(n.parent, e);
}

// With the range 100 to 0 and position 50, a delta of 1 gives step -1 and position 49; with 0 to
// 100 it gives 51. DeltaPos carries the step even if clamping kept the position at an end, and the
// scroll event that follows carries the resulting position.
void applySpin(Node& n, int delta) {
  int lo = std::min(n.min, n.max), hi = std::max(n.min, n.max);
  // A range given high to low, as the default one is, counts the other way:
  // there the upper arrow tells a negative delta.
  int step = n.min >= n.max ? -delta : delta;
  n.pos = std::clamp(n.pos + step, lo, hi);
  // Copied because the first event's handler may destroy the control, after which n must not be
  // touched for the second event.
  Widget self = n.self, parent = n.parent;
  int id = n.id, position = n.pos;
  // The buddy's text is its owner's to change.
  Event d;
  d.type = EventType::Notify;
  d.source = self;
  d.id = id;
  d.code = Code::DeltaPos;
  d.pos = step;
  send(parent, d);
  Event e;
  e.type = EventType::VScroll;
  e.source = self;
  e.request = kThumbPosition;
  e.pos = position;
  send(parent, e);
}

}  // namespace detail

using detail::Change;
using detail::find;
using detail::Node;
using detail::push;

// Order matters here: the node is registered and linked to its parent before the view hears of it,
// and the view has created its side before the sink gets Create, so a handler can already use the
// handle with the other calls.
Widget create(const CreateSpec& spec) {
  detail::View* v = detail::view();
  if (!v) return 0;
  Node* parent = find(spec.parent);
  // Parent 0 makes a top-level widget, while a handle that no longer exists is refused.
  if (spec.parent != 0 && !parent) return 0;
  auto& l = detail::layer();
  auto node = std::make_unique<Node>();
  Node& n = *node;
  n.self = l.next++;
  n.kind = spec.kind;
  n.parent = spec.parent;
  n.rect = spec.rect;
  n.text = spec.text;
  n.id = spec.id;
  n.flags = spec.flags;
  n.className = spec.className;
  n.sink = spec.sink;
  // An up-down starts with an upper end of 0 until setRange gives it another.
  if (n.kind == Kind::UpDown) n.max = 0;
  l.nodes.emplace(n.self, std::move(node));
  if (parent) parent->children.push_back(n.self);
  // Raised as in push, so pushing() is true while the view builds its widget.
  ++l.pushDepth;
  v->created(n);
  --l.pushDepth;
  Event e;
  e.type = EventType::Create;
  // A sink refuses the widget by handling Create and setting result to -1. It then goes through
  // the normal destroy, so it still gets Destroy and leaves its parent's list.
  if (n.sink && n.sink->onEvent(n.self, e) && e.result == -1) {
    destroy(n.self);
    return 0;
  }
  return n.self;
}

// Works from the leaves up: children go first, then the sink gets Destroy while the node still
// exists, then the view drops its side, and the node is erased last.
void destroy(Widget w) {
  Node* n = find(w);
  if (!n) return;
  // Walks a copy, since each child's destroy removes it from this node's own list.
  for (Widget c : std::vector<Widget>(n->children)) destroy(c);
  Event e;
  e.type = EventType::Destroy;
  send(w, e);
  // The handler may itself have destroyed the widget, in which case nothing is left to do.
  n = find(w);
  if (!n) return;
  if (detail::layer().view) detail::layer().view->destroyed(*n);
  if (Node* p = find(n->parent)) std::erase(p->children, w);
  if (n->modal && !n->ended) {
    n->ended = true;
    n->result = 0;
  }
  detail::layer().nodes.erase(w);
}

bool exists(Widget w) { return find(w) != nullptr; }
// A missing widget reads as Static, so use exists() to tell the two apart. The neighbouring
// getters likewise answer with a neutral value.
Kind kindOf(Widget w) { Node* n = find(w); return n ? n->kind : Kind::Static; }
// The pointer leads into the node's own string and ends with the widget.
const char* className(Widget w) { Node* n = find(w); return n ? n->className.c_str() : ""; }
Widget parentOf(Widget w) { Node* n = find(w); return n ? n->parent : 0; }
// Answers a copy, so the caller may create or destroy children while walking it.
std::vector<Widget> children(Widget w) { Node* n = find(w); return n ? n->children : std::vector<Widget>{}; }
int idOf(Widget w) { Node* n = find(w); return n ? n->id : 0; }

// Looks at direct children only, in the order of creation, so the earliest one wins when an id is
// used twice.
Widget findChild(Widget parent, int id) {
  Node* p = find(parent);
  if (!p) return 0;
  for (Widget c : p->children)
    if (Node* n = find(c); n && n->id == id) return c;
  return 0;
}

void setSink(Widget w, Sink* sink) { if (Node* n = find(w)) n->sink = sink; }
Sink* sinkOf(Widget w) { Node* n = find(w); return n ? n->sink : nullptr; }
void setUserData(Widget w, std::uintptr_t value) { if (Node* n = find(w)) n->user = value; }
std::uintptr_t userData(Widget w) { Node* n = find(w); return n ? n->user : 0; }

// The limit applies to edits only, and 0 means none. The text is cut before it is pushed, so the
// view and the parent's handler both see the final text.
void setText(Widget w, const std::string& text) {
  Node* n = find(w);
  if (!n) return;
  n->text = text;
  if (n->kind == Kind::Edit && n->limit > 0 && static_cast<int>(n->text.size()) > n->limit)
    n->text.resize(n->limit);
  push(*n, Change::Text);
  // An edit tells its parent of every change, also one made from code, as
  // the toolkit's callers expect (their updating flags rely on it).
  if (n->kind == Kind::Edit) detail::notifyParent(*n, EventType::Command, Code::EditChange);
}

std::string text(Widget w) { Node* n = find(w); return n ? n->text : std::string(); }

void setFont(Widget w, FontRole role) {
  Node* n = find(w);
  if (!n || n->font == role) return;
  n->font = role;
  push(*n, Change::Font);
}

FontRole font(Widget w) { Node* n = find(w); return n ? n->font : FontRole::Ui; }

Rect rect(Widget w) { Node* n = find(w); return n ? n->rect : Rect{}; }

Rect screenRect(Widget w) {
  Rect r = rect(w);
  // Adds up the parents' offsets to the top of the tree: a child at left 10 in a dialog at left
  // 100 gives 110. For a widget without a parent the result is rect() itself.
  for (Widget p = parentOf(w); p; p = parentOf(p)) {
    Rect pr = rect(p);
    r.left += pr.left, r.right += pr.left, r.top += pr.top, r.bottom += pr.top;
  }
  return r;
}

// Stores and pushes the rectangle before the Size event, so a handler that lays out children sees
// the new area. A move that keeps the size sends no Size event.
void move(Widget w, const Rect& r, bool repaint) {
  Node* n = find(w);
  if (!n) return;
  bool resized = r.width() != n->rect.width() || r.height() != n->rect.height();
  n->rect = r;
  push(*n, Change::Rect);
  if (repaint) push(*n, Change::Invalidate);
  if (resized) {
    Event e;
    e.type = EventType::Size;
    Rect c = clientRect(w);
    e.width = c.width();
    e.height = c.height();
    send(w, e);
  }
}

// Negative sizes count as 0, and each shown bar takes its thickness off the other direction: a
// vertical one narrows the width. With 200 by 100, a thickness of 15 and only the vertical bar,
// the answer is 185 by 100.
Rect clientRect(Widget w) {
  Node* n = find(w);
  if (!n) return {};
  int width = std::max(n->rect.width(), 0), height = std::max(n->rect.height(), 0);
  int thick = detail::layer().view ? detail::layer().view->scrollBarThickness() : 0;
  if (scrollBarShown(w, Bar::Vertical)) width = std::max(width - thick, 0);
  if (scrollBarShown(w, Bar::Horizontal)) height = std::max(height - thick, 0);
  return Rect{0, 0, width, height};
}

void show(Widget w, bool visible) {
  Node* n = find(w);
  // Does nothing when the flag already has the wanted state, so the view hears of real changes
  // only; enable() works the same way.
  if (!n || ((n->flags & kVisible) != 0) == visible) return;
  n->flags = visible ? (n->flags | kVisible) : (n->flags & ~kVisible);
  push(*n, Change::Visible);
}

bool isVisible(Widget w) { Node* n = find(w); return n && (n->flags & kVisible); }

void enable(Widget w, bool enabled) {
  Node* n = find(w);
  if (!n || ((n->flags & kDisabled) == 0) == enabled) return;
  n->flags = enabled ? (n->flags & ~kDisabled) : (n->flags | kDisabled);
  push(*n, Change::Enabled);
}

bool isEnabled(Widget w) { Node* n = find(w); return n && !(n->flags & kDisabled); }
std::uint32_t flags(Widget w) { Node* n = find(w); return n ? n->flags : 0; }

void setFlag(Widget w, std::uint32_t flag, bool on) {
  Node* n = find(w);
  if (!n) return;
  n->flags = on ? (n->flags | flag) : (n->flags & ~flag);
  push(*n, Change::Flags);
}

// Handle 0, or one that no longer exists, passes null to the view and takes the focus away. The
// view changes first, then the old widget gets KillFocus and the new one SetFocus, so focus()
// already gives the new state to both handlers.
void setFocus(Widget w) {
  detail::View* v = detail::layer().view.get();
  Node* n = find(w);
  if (!v) return;
  Widget old = v->focus();
  if (old == w) return;
  v->setFocus(n);
  if (old) {
    Event e;
    e.type = EventType::KillFocus;
    send(old, e);
  }
  // The KillFocus handler may have destroyed the new widget. The pointer is only compared with
  // null here, and send looks the handle up afresh.
  if (n) {
    Event e;
    e.type = EventType::SetFocus;
    send(w, e);
  }
}

Widget focus() {
  detail::View* v = detail::layer().view.get();
  Widget f = v ? v->focus() : 0;
  // The view may still name a widget that is gone; that counts as no focus.
  return exists(f) ? f : 0;
}

bool isDescendant(Widget ancestor, Widget w) {
  // Starts from the parent, so a widget is not its own descendant.
  for (Widget p = parentOf(w); p; p = parentOf(p))
    if (p == ancestor) return true;
  return false;
}

void invalidate(Widget w) { if (Node* n = find(w)) push(*n, Change::Invalidate); }

void setRedraw(Widget w, bool on) {
  Node* n = find(w);
  if (!n) return;
  n->redraw = on;
  push(*n, Change::Redraw);
}

// Children are shifted by the same amount on both edges, so their size stays the same and they get
// no Size event. Without moveChildren only a repaint is asked for, and dx and dy are not used.
void scroll(Widget w, int dx, int dy, bool moveChildren) {
  Node* n = find(w);
  if (!n) return;
  if (moveChildren) {
    for (Widget c : n->children) {
      Node* cn = find(c);
      if (!cn) continue;
      cn->rect.left += dx, cn->rect.right += dx, cn->rect.top += dy, cn->rect.bottom += dy;
      push(*cn, Change::Rect);
    }
  }
  push(*n, Change::Invalidate);
}

// The single way from the layer to a sink, apart from Create. False means either no sink or an
// event the sink did not handle; userContextMenu relies on this to go on to the parent.
bool send(Widget w, Event& event) {
  Node* n = find(w);
  if (!n || !n->sink) return false;
  return n->sink->onEvent(w, event);
}

// Values outside the three states are ignored. The parent is not told, unlike with a click by the
// user.
void setCheck(Widget w, int state) {
  Node* n = find(w);
  if (!n || state < kUnchecked || state > kIndeterminate) return;
  n->check = state;
  push(*n, Change::Check);
}

int check(Widget w) { Node* n = find(w); return n ? n->check : kUnchecked; }

void setTextLimit(Widget w, int limit) {
  Node* n = find(w);
  if (!n) return;
  // A negative limit is stored as 0, no limit. Text already present is not cut here; the next
  // setText does that.
  n->limit = std::max(limit, 0);
  push(*n, Change::Limit);
}

int textLimit(Widget w) { Node* n = find(w); return n ? n->limit : 0; }

void appendText(Widget w, const std::string& more) {
  Node* n = find(w);
  if (!n) return;
  // Goes through setText, so the limit, the push and the edit's EditChange apply to appended text
  // as well.
  setText(w, n->text + more);
}

int entryInsert(Widget w, int index, const std::string& text) {
  Node* n = find(w);
  if (!n || !detail::hasEntries(*n)) return -1;
  int count = static_cast<int>(n->entries.size());
  // A negative index appends, but one beyond the count is refused, whereas rowInsert and
  // columnInsert append in both cases.
  if (index < 0) index = count;
  if (index > count) return -1;
  n->entries.insert(n->entries.begin() + index, detail::Entry{text, 0});
  // Keeps the same entry selected as it moves down: with 2 selected, inserting at 1 makes the
  // selection 3.
  if (n->selection >= index) ++n->selection;
  push(*n, Change::Entries);
  return index;
}

bool entryDelete(Widget w, int index) {
  Node* n = find(w);
  if (!n || index < 0 || index >= static_cast<int>(n->entries.size())) return false;
  n->entries.erase(n->entries.begin() + index);
  // Deleting the selected entry leaves none selected; deleting an earlier one moves the index down
  // with its entry, from 3 to 2. No SelChange is sent.
  if (n->selection == index) n->selection = -1;
  else if (n->selection > index) --n->selection;
  push(*n, Change::Entries);
  return true;
}

void entriesClear(Widget w) {
  Node* n = find(w);
  if (!n) return;
  n->entries.clear();
  n->selection = -1;
  if (n->kind == Kind::ComboBox) n->text.clear();
  push(*n, Change::Entries);
}

int entryCount(Widget w) { Node* n = find(w); return n ? static_cast<int>(n->entries.size()) : 0; }

std::string entryText(Widget w, int index) {
  Node* n = find(w);
  if (!n || index < 0 || index >= static_cast<int>(n->entries.size())) return {};
  return n->entries[index].text;
}

bool setEntryData(Widget w, int index, std::intptr_t data) {
  Node* n = find(w);
  if (!n || index < 0 || index >= static_cast<int>(n->entries.size())) return false;
  n->entries[index].data = data;
  return true;
}

std::intptr_t entryData(Widget w, int index) {
  Node* n = find(w);
  // The answer for a missing entry is -1, which cannot be told from an entry whose data is -1.
  if (!n || index < 0 || index >= static_cast<int>(n->entries.size())) return -1;
  return n->entries[index].data;
}

int selection(Widget w) { Node* n = find(w); return n ? n->selection : -1; }

// The selection made by code: it is pushed to the view and no SelChange is sent. Clearing a combo
// box with -1 also empties its text.
bool select(Widget w, int index) {
  Node* n = find(w);
  if (!n || index < -1 || index >= static_cast<int>(n->entries.size())) return false;
  n->selection = index;
  if (n->kind == Kind::ComboBox) n->text = index >= 0 ? n->entries[index].text : std::string();
  push(*n, Change::Selection);
  return true;
}

int columnInsert(Widget w, int index, const std::string& title, int width, int image) {
  Node* n = find(w);
  if (!n || !detail::isList(*n)) return -1;
  int count = static_cast<int>(n->columns.size());
  if (index < 0 || index > count) index = count;
  n->columns.insert(n->columns.begin() + index, detail::Column{title, width, image});
  for (auto& row : n->rows)
    if (static_cast<int>(row.cells.size()) > index) row.cells.insert(row.cells.begin() + index, std::string());
  push(*n, Change::Columns);
  return index;
}

int columnCount(Widget w) { Node* n = find(w); return n ? static_cast<int>(n->columns.size()) : 0; }

namespace {
// Gives null for a missing widget or an index out of range. The pointer must not be kept over a
// change to the columns, which may move them in memory; the same goes for row() below.
detail::Column* column(Widget w, int c) {
  Node* n = find(w);
  if (!n || c < 0 || c >= static_cast<int>(n->columns.size())) return nullptr;
  return &n->columns[c];
}
detail::Row* row(Widget w, int r) {
  Node* n = find(w);
  if (!n || r < 0 || r >= static_cast<int>(n->rows.size())) return nullptr;
  return &n->rows[r];
}
}  // namespace

std::string columnTitle(Widget w, int c) { auto* col = column(w, c); return col ? col->title : std::string(); }

bool setColumnTitle(Widget w, int c, const std::string& title) {
  auto* col = column(w, c);
  if (!col) return false;
  col->title = title;
  push(*find(w), Change::Columns);
  return true;
}

int columnWidth(Widget w, int c) { auto* col = column(w, c); return col ? col->width : 0; }
int columnImage(Widget w, int c) { auto* col = column(w, c); return col ? col->image : -1; }

bool setColumnImage(Widget w, int c, int image) {
  auto* col = column(w, c);
  if (!col) return false;
  col->image = image;
  push(*find(w), Change::Columns);
  return true;
}

int rowInsert(Widget w, int index, std::intptr_t data) {
  Node* n = find(w);
  if (!n || !detail::isList(*n)) return -1;
  int count = static_cast<int>(n->rows.size());
  if (index < 0 || index > count) index = count;
  // The new row starts without cells; setCell adds them as they are filled.
  detail::Row r;
  r.data = data;
  n->rows.insert(n->rows.begin() + index, std::move(r));
  push(*n, Change::Rows);
  return index;
}

int rowCount(Widget w) { Node* n = find(w); return n ? static_cast<int>(n->rows.size()) : 0; }

bool setCell(Widget w, int r, int c, const std::string& text) {
  Node* n = find(w);
  detail::Row* rw = row(w, r);
  // A list box may have no columns at all, so column 0 is allowed even then. The row test comes
  // first and also proves that n is not null.
  if (!rw || c < 0 || c >= std::max<int>(static_cast<int>(n->columns.size()), 1)) return false;
  // Cells are added only as far as needed: writing column 3 of an empty row makes 4 cells, the
  // first 3 of them empty.
  if (static_cast<int>(rw->cells.size()) <= c) rw->cells.resize(c + 1);
  rw->cells[c] = text;
  push(*n, Change::Rows);
  return true;
}

std::string cell(Widget w, int r, int c) {
  detail::Row* rw = row(w, r);
  if (!rw || c < 0 || c >= static_cast<int>(rw->cells.size())) return {};
  return rw->cells[c];
}

bool setRowData(Widget w, int r, std::intptr_t data) {
  detail::Row* rw = row(w, r);
  if (!rw) return false;
  rw->data = data;
  return true;
}

std::intptr_t rowData(Widget w, int r) { detail::Row* rw = row(w, r); return rw ? rw->data : 0; }

bool setRowImage(Widget w, int r, int image) {
  detail::Row* rw = row(w, r);
  if (!rw) return false;
  rw->image = image;
  return true;
}

int rowImage(Widget w, int r) { detail::Row* rw = row(w, r); return rw ? rw->image : -1; }

bool setRowChecked(Widget w, int r, bool checked) {
  detail::Row* rw = row(w, r);
  if (!rw) return false;
  rw->checked = checked;
  push(*find(w), Change::Rows);
  return true;
}

bool rowChecked(Widget w, int r) { detail::Row* rw = row(w, r); return rw && rw->checked; }
bool rowSelected(Widget w, int r) { detail::Row* rw = row(w, r); return rw && rw->selected; }
bool rowFocused(Widget w, int r) { detail::Row* rw = row(w, r); return rw && rw->focused; }

// An index that does not exist returns false and leaves the present selection alone. A valid one
// is pushed to the view, and the parent gets no ItemChanged.
bool selectRow(Widget w, int r) {
  Node* n = find(w);
  if (!n || !row(w, r)) return false;
  for (int i = 0; i < static_cast<int>(n->rows.size()); ++i) {
    n->rows[i].selected = (i == r);
    n->rows[i].focused = (i == r);
  }
  push(*n, Change::RowSelection);
  return true;
}

void rowsClear(Widget w) {
  Node* n = find(w);
  if (!n || n->rows.empty()) return;
  n->rows.clear();
  push(*n, Change::Rows);
}

// The order must name every old row exactly once. With rows A, B, C, the order 2, 0, 1 gives C, A,
// B.
bool reorderRows(Widget w, const std::vector<int>& order) {
  Node* n = find(w);
  if (!n || order.size() != n->rows.size()) return false;
  std::vector<detail::Row> moved;
  moved.reserve(order.size());
  std::vector<bool> seen(order.size(), false);
  for (int old : order) {
    // Together with the equal sizes, refusing repeats and bad indexes proves that no row is lost.
    // Rows are copied, not moved, so a refusal halfway leaves the list as it was.
    if (old < 0 || old >= static_cast<int>(order.size()) || seen[old]) return false;
    seen[old] = true;
    moved.push_back(n->rows[old]);
  }
  n->rows = std::move(moved);
  push(*n, Change::Rows);
  return true;
}

bool rowRect(Widget w, int r, Rect& out) {
  Node* n = find(w);
  if (!n || !row(w, r)) return false;
  // A header line, then one text line a row.
  int line = fontMetrics(FontRole::Ui).height + 4;
  // With a font height of 14 a line is 18 pixels: row 2 of a list view spans 18 + 36 = 54 to 72,
  // and in a list box, which has no header, 36 to 54.
  int header = n->kind == Kind::ListView ? line : 0;
  out = Rect{0, header + r * line, clientRect(w).width(), header + (r + 1) * line};
  return true;
}

// The ends are kept as given, also with min above max; applySpin reads that order as a reversed
// direction, and setPos sorts the ends before it clamps.
void setRange(Widget w, int min, int max) {
  Node* n = find(w);
  if (!n) return;
  n->min = min;
  n->max = max;
  push(*n, Change::Range);
}

int rangeMin(Widget w) { Node* n = find(w); return n ? n->min : 0; }
int rangeMax(Widget w) { Node* n = find(w); return n ? n->max : 0; }

void setPos(Widget w, int p) {
  Node* n = find(w);
  if (!n) return;
  n->pos = std::clamp(p, std::min(n->min, n->max), std::max(n->min, n->max));
  push(*n, Change::Pos);
}

int pos(Widget w) { Node* n = find(w); return n ? n->pos : 0; }

void setBuddy(Widget w, Widget b) {
  Node* n = find(w);
  if (!n) return;
  n->buddy = b;
  // The buddy has no Change value of its own here and is passed on as a range change, so a view
  // must look at both when it gets one.
  push(*n, Change::Range);
}

Widget buddy(Widget w) { Node* n = find(w); return n ? n->buddy : 0; }

int toolImageAdd(Widget w, int count) {
  Node* n = find(w);
  if (!n || n->kind != Kind::ToolBar || count < 0) return -1;
  // Images are only counted here, and new ones are numbered from the old count: with 5 present,
  // adding 3 answers 5 and leaves 8.
  int first = n->images;
  n->images += count;
  return first;
}

int toolStringAdd(Widget w, const std::string& text) {
  Node* n = find(w);
  if (!n || n->kind != Kind::ToolBar) return -1;
  n->toolStrings.push_back(text);
  push(*n, Change::ToolBar);
  return static_cast<int>(n->toolStrings.size()) - 1;
}

std::string toolString(Widget w, int index) {
  Node* n = find(w);
  if (!n || index < 0 || index >= static_cast<int>(n->toolStrings.size())) return {};
  return n->toolStrings[index];
}

int toolButtonAdd(Widget w, const ToolButton& button) {
  Node* n = find(w);
  if (!n || n->kind != Kind::ToolBar) return -1;
  n->tools.push_back(button);
  push(*n, Change::ToolBar);
  // Answers the new count, not the index; the button just added is at the answer minus 1.
  return static_cast<int>(n->tools.size());
}

bool toolButtonDelete(Widget w, int index) {
  Node* n = find(w);
  if (!n || index < 0 || index >= static_cast<int>(n->tools.size())) return false;
  n->tools.erase(n->tools.begin() + index);
  push(*n, Change::ToolBar);
  return true;
}

int toolButtonCount(Widget w) { Node* n = find(w); return n ? static_cast<int>(n->tools.size()) : 0; }

void setIcon(Widget w, StockIcon icon) {
  Node* n = find(w);
  if (!n) return;
  n->icon = icon;
  push(*n, Change::Icon);
}

StockIcon icon(Widget w) { Node* n = find(w); return n ? n->icon : StockIcon::None; }

int setScrollInfo(Widget w, Bar bar, const ScrollInfo& info, bool redraw) {
  Node* n = find(w);
  if (!n) return 0;
  ScrollInfo& s = n->scroll[static_cast<int>(bar)];
  s = info;
  // The position is clamped against the new range and page, which is why they are stored first.
  // With 0 to 99 and a page of 10, asking for 95 stores and answers 90.
  s.pos = detail::clampPos(s, info.pos);
  push(*n, Change::Scroll);
  if (redraw) push(*n, Change::Invalidate);
  return s.pos;
}

bool scrollInfo(Widget w, Bar bar, ScrollInfo& out) {
  Node* n = find(w);
  if (!n) return false;
  out = n->scroll[static_cast<int>(bar)];
  return true;
}

int setScrollPos(Widget w, Bar bar, int p) {
  Node* n = find(w);
  if (!n) return 0;
  ScrollInfo& s = n->scroll[static_cast<int>(bar)];
  s.pos = detail::clampPos(s, p);
  push(*n, Change::Scroll);
  return s.pos;
}

bool scrollBarShown(Widget w, Bar bar) {
  Node* n = find(w);
  if (!n || (n->kind != Kind::Dialog && n->kind != Kind::Canvas)) return false;
  const ScrollInfo& s = n->scroll[static_cast<int>(bar)];
  // A bar shows when the range holds more units than a page: 0 to 99 is 100 units, so a page of 99
  // shows it and a page of 100 hides it, unless keepVisible is set. Other kinds of widget have no
  // bar, which clientRect relies on.
  return s.keepVisible || (s.max > s.min && s.max - s.min + 1 > s.page);
}

bool setTimer(Widget w, int id, unsigned milliseconds) {
  Node* n = find(w);
  detail::View* v = detail::view();
  return n && v && v->setTimer(*n, id, milliseconds);
}

bool killTimer(Widget w, int id) {
  Node* n = find(w);
  detail::View* v = detail::layer().view.get();
  return n && v && v->killTimer(*n, id);
}

// Refuses a dialog that is already modal, so one dialog cannot have two loops. The ended mark is
// cleared before the dialog is shown, which lets the same dialog be run again later.
int runModal(Widget dialog) {
  Node* n = find(dialog);
  detail::View* v = detail::view();
  if (!n || !v || n->kind != Kind::Dialog || n->modal) return -1;
  n->modal = true;
  n->ended = false;
  show(dialog, true);
  int result = v->runModal(*n);
  // The dialog may have been destroyed during the loop, so n is not used again and the handle is
  // looked up.
  if (Node* still = find(dialog)) still->modal = false;
  return result;
}

void endModal(Widget dialog, int result) {
  Node* n = find(dialog);
  // Only the first call counts: a later one during the same run does not replace the result.
  if (!n || !n->modal || n->ended) return;
  n->ended = true;
  n->result = result;
  if (detail::View* v = detail::layer().view.get()) v->endModal(*n);
}

bool inModal(Widget dialog) { Node* n = find(dialog); return n && n->modal && !n->ended; }

void beep() {
  if (detail::View* v = detail::view()) v->beep();
}

FontMetrics fontMetrics(FontRole role) {
  detail::View* v = detail::view();
  return v ? v->metrics(role) : FontMetrics{};
}

Size measureText(FontRole role, const std::string& text) {
  detail::View* v = detail::view();
  return v ? v->measure(role, text) : Size{};
}

void setWaitCursor(bool wait) {
  // Remembered even without a view, so waitCursor() answers what was last asked for.
  detail::layer().wait = wait;
  if (detail::View* v = detail::view()) v->setWaitCursor(wait);
}

bool waitCursor() { return detail::layer().wait; }

Point cursorPos() {
  detail::View* v = detail::view();
  return v ? v->cursorPos() : Point{};
}

Size screenSize() {
  detail::View* v = detail::view();
  return v ? v->screenSize() : Size{};
}

int messageBox(Widget owner, const std::string& text, const std::string& caption, Buttons buttons, StockIcon icon,
               bool topMost) {
  detail::View* v = detail::view();
  // Without a view the answer is 0, which is no button's number. The owner may be 0 or gone, so
  // the view must accept a null node.
  return v ? v->messageBox(find(owner), text, caption, buttons, icon, topMost) : 0;
}

int popupMenu(Widget owner, const std::vector<MenuEntry>& entries, Point at) {
  detail::View* v = detail::view();
  // An empty menu is not shown and answers 0, the same as a dismissed one.
  return v && !entries.empty() ? v->popupMenu(find(owner), entries, at) : 0;
}

bool colourDialog(Widget owner, Colour& colour, Colour custom[16]) {
  detail::View* v = detail::view();
  return v && v->colourDialog(find(owner), colour, custom);
}

bool folderDialog(Widget owner, const std::string& title, const std::string& start, const std::string& root,
                  std::string& chosen) {
  detail::View* v = detail::view();
  return v && v->folderDialog(find(owner), title, start, root, chosen);
}

BackEnd backEnd() { return detail::layer().kind; }

void processEvents() {
  if (detail::View* v = detail::layer().view.get()) v->processEvents();
}

// Disabled widgets ignore the action, as with the user functions for typing, selecting, sliding
// and spinning. The click goes to the view rather than straight to applyClick, so the back end
// decides how it is carried out.
void userClick(Widget w) {
  Node* n = find(w);
  if (n && !(n->flags & kDisabled)) detail::view()->userClick(*n);
}

void userType(Widget w, const std::string& text) {
  Node* n = find(w);
  if (n && !(n->flags & kDisabled)) detail::view()->userType(*n, text);
}

void userSelect(Widget w, int index) {
  Node* n = find(w);
  if (n && !(n->flags & kDisabled)) detail::view()->userSelect(*n, index);
}

void userSlide(Widget w, int p) {
  Node* n = find(w);
  if (n && n->kind == Kind::TrackBar && !(n->flags & kDisabled)) detail::view()->userSlide(*n, p);
}

void userSpin(Widget w, int delta) {
  Node* n = find(w);
  // The step is applied directly to the node, without a call to the view's own user functions.
  if (n && n->kind == Kind::UpDown && !(n->flags & kDisabled)) detail::applySpin(*n, delta);
}

void userSelectRow(Widget w, int r) {
  Node* n = find(w);
  if (n && !(n->flags & kDisabled)) detail::view()->userSelectRow(*n, r);
}

void userKey(Widget w, std::uint32_t virtualKey, bool down) {
  Event e;
  e.type = down ? EventType::KeyDown : EventType::KeyUp;
  e.key = virtualKey;
  send(w, e);
}

void userMouse(Widget w, EventType type, int button, int x, int y, std::uint32_t keys) {
  Event e;
  e.type = type;
  e.button = button;
  e.keys = keys;
  e.x = x;
  e.y = y;
  send(w, e);
}

void userCheckRow(Widget w, int r) {
  Node* n = find(w);
  // Only a list view created with check boxes reacts; applyCheckRow then checks the row index.
  if (n && n->kind == Kind::ListView && (n->flags & kCheckBoxes) && !(n->flags & kDisabled))
    detail::applyCheckRow(*n, r);
}

void userContextMenu(Widget w, int x, int y) {
  Event e;
  e.type = EventType::ContextMenu;
  // The source stays the widget first clicked while the event climbs, so a dialog can tell which
  // control was meant.
  e.source = w;
  e.x = x;
  e.y = y;
  // Unhandled, the request goes up to the parents in turn, so that a dialog
  // hears of a right-click on a control that has no menu of its own.
  for (Widget at = w; at && exists(at); at = parentOf(at))
    if (send(at, e)) return;
}

void userResize(Widget w, int width, int height, int sizeType) {
  Node* n = find(w);
  if (!n) return;
  // A minimised window keeps its stored rectangle, so the size from before is still known, and its
  // Size event reports 0 by 0.
  if (sizeType != kMinimized) {
    n->rect.right = n->rect.left + width;
    n->rect.bottom = n->rect.top + height;
    push(*n, Change::Rect);
  }
  Event e;
  e.type = EventType::Size;
  e.sizeType = sizeType;
  // Taken after the rectangle is updated, so the event carries the new client size less any scroll
  // bars, not the outer width and height passed in.
  Rect c = clientRect(w);
  e.width = sizeType == kMinimized ? 0 : c.width();
  e.height = sizeType == kMinimized ? 0 : c.height();
  send(w, e);
}

void userWheel(Widget w, int delta) {
  Event e;
  e.type = EventType::MouseWheel;
  e.delta = delta;
  send(w, e);
}

// Leaves the source at 0, which marks the window's own bar and not a track bar or up-down child.
// The stored scroll position is not changed; the sink does that with setScrollPos if it accepts
// the request.
void userScroll(Widget w, Bar bar, int request, int p) {
  Event e;
  e.type = bar == Bar::Horizontal ? EventType::HScroll : EventType::VScroll;
  e.request = request;
  e.pos = p;
  send(w, e);
}

}  // namespace platform::ui
