/*
 * Runs the user interface without a display: a view with fixed metrics whose dialogs take their
 * answers from queues and whose clock moves only when told to. Callers first select it with
 * start() and queue answers. Each dialog call then pops the front of its own queue, and an empty
 * queue counts as a dismissed dialog. Answers, timers, focus and recorded requests share one
 * static Script, which the view and the free functions both reach through script(). Timer events
 * are sent from advance(), not from processEvents().
 */
#include "platform/ui/headless.h"

#include <algorithm>
#include <deque>

#include "platform/ui/detail/node.h"

namespace platform::ui::headless {
namespace {

struct Timer {
  Widget widget;
  int id;
  unsigned interval;
  // Absolute time on the Script::now clock, in milliseconds, not a remaining delay.
  std::uint64_t due;
  // Breaks ties between timers due at the same time: the one set earlier fires first.
  std::uint64_t order;
};

struct FileReply {
  std::vector<std::string> paths;
  int filterIndex;
};

struct ColourReply {
  bool ok;
  Colour colour;
};

struct FolderReply {
  bool ok;
  std::string folder;
};

struct Script {
  std::deque<ModalAction> modal;
  std::deque<int> boxes;
  std::deque<FileReply> files;
  std::deque<ColourReply> colours;
  std::deque<FolderReply> folders;
  std::deque<int> popups;
  std::vector<MenuEntry> lastPopup;
  Point lastPopupAt;
  std::vector<Timer> timers;
  std::uint64_t now = 0;
  std::uint64_t order = 0;
  Widget focus = 0;
  FileRequest lastFile;
  std::string lastBox;
  int beeps = 0;
};

// Built on first use and kept until the program ends, so its state outlives any single widget or
// dialog.
Script& script() {
  static Script s;
  return s;
}

// Whether the entries, submenus included, offer the command enabled.
bool offers(const std::vector<MenuEntry>& entries, int command) {
  for (const MenuEntry& e : entries) {
    if (!e.enabled || e.text.empty()) continue;
    // An entry with a submenu is judged by its children alone, so its own command never matches.
    // The check above also hides everything below a disabled parent.
    if (e.submenu.empty() ? e.command == command : offers(e.submenu, command)) return true;
  }
  return false;
}

// Fixed metrics, so that layouts come out the same on every machine.
constexpr int kCharWidth = 6;
constexpr int kLineHeight = 13;
constexpr int kScrollBar = 16;

class HeadlessView : public detail::View {
 public:
  void created(detail::Node&) override {}
  void destroyed(detail::Node& n) override {
    // Without this, advance() would go on sending timer events to a widget that is gone.
    std::erase_if(script().timers, [&](const Timer& t) { return t.widget == n.self; });
    if (script().focus == n.self) script().focus = 0;
  }
  void changed(detail::Node&, detail::Change) override {}

  int runModal(detail::Node& dialog) override {
    Widget w = dialog.self;
    Script& s = script();
    if (s.modal.empty()) return -1;
    // The action leaves the queue before it runs, so a nested dialog it opens takes the next
    // queued action, not this one again.
    ModalAction action = std::move(s.modal.front());
    s.modal.pop_front();
    action(w);
    // The action may have destroyed the dialog, so the node is looked up again by its handle and
    // the reference passed in is not used.
    detail::Node* n = detail::find(w);
    return (n && n->ended) ? n->result : -1;
  }
  void endModal(detail::Node&) override {}

  bool setTimer(detail::Node& n, int id, unsigned ms) override {
    // Setting an id the widget already uses replaces that timer, which also restarts its interval
    // and gives it a new place in the order.
    killTimer(n, id);
    Script& s = script();
    // The interval is at least 1: with 0 the due time would never move past the end time and
    // advance() would loop forever.
    s.timers.push_back(Timer{n.self, id, std::max(ms, 1u), s.now + std::max(ms, 1u), s.order++});
    return true;
  }
  bool killTimer(detail::Node& n, int id) override {
    return std::erase_if(script().timers, [&](const Timer& t) { return t.widget == n.self && t.id == id; }) > 0;
  }

  FontMetrics metrics(FontRole role) override {
    return role == FontRole::SmallCaption ? FontMetrics{kCharWidth - 1, kLineHeight - 2}
                                          : FontMetrics{kCharWidth, kLineHeight};
  }
  // Counts bytes per line, leaving out carriage returns. With the 6 by 13 metrics "ab\ncde" has
  // two lines, the longest of 3, and gives 18 by 26; empty text gives 0 by 13.
  Size measure(FontRole role, const std::string& text) override {
    FontMetrics m = metrics(role);
    int lines = 1, longest = 0, current = 0;
    for (char c : text) {
      if (c == '\n') {
        ++lines;
        current = 0;
      } else if (c != '\r') {
        longest = std::max(longest, ++current);
      }
    }
    return Size{longest * m.averageWidth, lines * m.height};
  }
  int scrollBarThickness() override { return kScrollBar; }
  void setFocus(detail::Node* n) override { script().focus = n ? n->self : 0; }
  Widget focus() override { return script().focus; }
  void setWaitCursor(bool) override {}
  Point cursorPos() override { return {}; }
  Size screenSize() override { return Size{1024, 768}; }

  int messageBox(detail::Node*, const std::string& text, const std::string&, Buttons, StockIcon, bool) override {
    Script& s = script();
    s.lastBox = text;
    if (s.boxes.empty()) return 0;
    int answer = s.boxes.front();
    s.boxes.pop_front();
    return answer;
  }
  bool fileDialog(const FileRequest& request, FileAnswer& answer) override {
    Script& s = script();
    // Recorded before the queue is looked at, so the request can be read even when the dialog is
    // cancelled.
    s.lastFile = request;
    if (s.files.empty()) return false;
    FileReply reply = std::move(s.files.front());
    s.files.pop_front();
    // An empty reply is still used up, and the caller's answer stays untouched.
    if (reply.paths.empty()) return false;
    answer.paths = std::move(reply.paths);
    answer.filterIndex = reply.filterIndex;
    return true;
  }
  bool colourDialog(detail::Node*, Colour& colour, Colour*) override {
    Script& s = script();
    if (s.colours.empty()) return false;
    ColourReply reply = s.colours.front();
    s.colours.pop_front();
    // On a cancel the caller's colour keeps its value.
    if (reply.ok) colour = reply.colour;
    return reply.ok;
  }
  bool folderDialog(detail::Node*, const std::string&, const std::string&, const std::string&,
                    std::string& chosen) override {
    Script& s = script();
    if (s.folders.empty()) return false;
    FolderReply reply = std::move(s.folders.front());
    s.folders.pop_front();
    if (reply.ok) chosen = reply.folder;
    return reply.ok;
  }
  int popupMenu(detail::Node*, const std::vector<MenuEntry>& entries, Point at) override {
    Script& s = script();
    s.lastPopup = entries;
    s.lastPopupAt = at;
    if (s.popups.empty()) return 0;
    int command = s.popups.front();
    s.popups.pop_front();
    // Zero is tested first because it means dismissal, even if some entry carries command 0. A
    // command that is not offered is used up all the same.
    return command != 0 && offers(entries, command) ? command : 0;
  }
  void processEvents() override {}
  void beep() override { ++script().beeps; }

  void userClick(detail::Node& n) override { detail::applyClick(n); }
  void userType(detail::Node& n, const std::string& text) override { detail::applyType(n, text); }
  void userSelect(detail::Node& n, int index) override { detail::applySelect(n, index); }
  void userSelectRow(detail::Node& n, int row) override { detail::applySelectRow(n, row); }
  void userSlide(detail::Node& n, int pos) override { detail::applySlide(n, pos); }
};

}  // namespace

// Calling it again is harmless, but it does not reset the Script: timers, queues and counters
// carry over.
bool start() {
  if (backEnd() == BackEnd::Headless) return true;
  if (backEnd() != BackEnd::None) return false;
  detail::setView(std::make_unique<HeadlessView>(), BackEnd::Headless);
  return true;
}

void queueModal(ModalAction action) { script().modal.push_back(std::move(action)); }
void queueMessageBox(int answer) { script().boxes.push_back(answer); }
void queueFile(const std::vector<std::string>& paths, int filterIndex) {
  script().files.push_back(FileReply{paths, filterIndex});
}
void queuePopup(int command) { script().popups.push_back(command); }
void queueColour(bool ok, Colour colour) { script().colours.push_back(ColourReply{ok, colour}); }
void queueFolder(bool ok, const std::string& folder) { script().folders.push_back(FolderReply{ok, folder}); }

int beepCount() { return script().beeps; }

int pendingAnswers() {
  const Script& s = script();
  return static_cast<int>(s.modal.size() + s.boxes.size() + s.files.size() + s.colours.size() + s.folders.size() +
                          s.popups.size());
}

// Drops only the queued answers; timers, the clock, focus, the beep count and the recorded
// requests stay.
void clearAnswers() {
  Script& s = script();
  s.modal.clear();
  s.boxes.clear();
  s.files.clear();
  s.colours.clear();
  s.folders.clear();
  s.popups.clear();
}

// This and the next two return references into the Script, so a later dialog of the same kind
// changes what they show.
const FileRequest& lastFileRequest() { return script().lastFile; }
const std::string& lastMessageBoxText() { return script().lastBox; }
const std::vector<MenuEntry>& lastPopup() { return script().lastPopup; }
Point lastPopupPoint() { return script().lastPopupAt; }

// A repeating timer can fire several times in one call. One of interval 10 set at time 0 fires at
// 10 and 20 during advance(25); the clock ends at 25 and the timer is next due at 30.
void advance(unsigned milliseconds) {
  Script& s = script();
  std::uint64_t end = s.now + milliseconds;
  // Fires the earliest due timer, one at a time, since a timer's handler may
  // set or kill timers.
  for (;;) {
    auto due = std::min_element(s.timers.begin(), s.timers.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (due == s.timers.end() || due->due > end) break;
    // The clock stands at the firing time while the handler runs, so a timer set there counts from
    // that moment and may still fire within this call.
    s.now = due->due;
    // Rescheduled before the send, since a handler that sets or kills timers can invalidate the
    // iterator. Adding to the old due time keeps the period free of drift.
    due->due += due->interval;
    Event e;
    e.type = EventType::Timer;
    e.id = due->id;
    send(due->widget, e);
  }
  s.now = end;
}

}  // namespace platform::ui::headless
