/*
 * Exercises the control wrappers, common dialogs and popup menus against the headless UI backend,
 * with no user present. A fixture gives each test a fresh dialog to put controls on. Answers a
 * user would give are queued before the call that asks for them, and the teardown checks that none
 * is left over. Notifications are caught by small sinks set on the dialog, which live on the
 * test's stack and are therefore taken off again before the test ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "platform/window/messages.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/file_filter.h"
#include "setup/toolkit/list_sort.h"
#include "setup/toolkit/window_helpers.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;
namespace headless = platform::ui::headless;

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(headless::start());
    // Drops answers an earlier test may have left, so that they cannot answer a dialog of this
    // one.
    headless::clearAnswers();
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Dialog;
    spec.rect = ui::Rect{0, 0, 416, 300};
    dialog_ = ui::create(spec);
  }
  void TearDown() override {
    ui::destroy(dialog_);
    // An answer still queued means that a dialog the test counted on was not shown.
    EXPECT_EQ(headless::pendingAnswers(), 0);
  }
  // Reads one column from top to bottom, so a test can compare the whole row order at once.
  std::vector<std::string> column(WindowHandle list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < ui::rowCount(list); ++i) out.push_back(ui::cell(list, i, c));
    return out;
  }
  // Builds a list 400 wide with a single column and one row per string, in the order given, since
  // -1 appends. The tests rely on the width for percentages and on column 0 being there already.
  WindowHandle list(const std::vector<std::string>& cells) {
    RECT r{0, 0, 400, 200};
    WindowHandle l = CreateListView(WS_VISIBLE, &r, dialog_, 5, true);
    ListViewInsertColumn(l, -1, "a", 100, -1);
    for (const std::string& c : cells) ListViewInsertItem(l, -1, 0, c.c_str(), -1, 0);
    return l;
  }
  WindowHandle dialog_ = 0;
};

// No control has the number 99, and 0 is no window. Calls that answer an index fail with -1, as 0
// would be a valid index, while counts and positions answer 0 and yes/no calls answer false.
TEST_F(Controls, MissingControlsAnswerTheirFailureValues) {
  EXPECT_FALSE(ButtonGetCheck(dialog_, 99));
  EXPECT_EQ(ComboGetCurSel(dialog_, 99), -1);
  EXPECT_EQ(ComboGetCount(dialog_, 99), 0);
  EXPECT_EQ(ListViewInsertColumn(0, -1, "x", 10, -1), -1);
  EXPECT_EQ(TrackBarGetPos(dialog_, 99), 0);
  EXPECT_FALSE(ListViewSortByColumn(dialog_, 99, 0, 0, true));
  EXPECT_EQ(ComboAddStringF(dialog_, 99, "%d", 1), -1);
  EXPECT_EQ(ListViewFindData(dialog_, 99, 0), -1);
  EXPECT_EQ(ToolBarAddSeparator(dialog_, 99), -1);
  POINT p{5, 5};
  EXPECT_FALSE(ListViewGetSelectionPoint(dialog_, 99, &p));
}

TEST_F(Controls, ToolBarsTrackBarsAndUpDowns) {
  WindowHandle bar = CreateToolBar(WS_VISIBLE, dialog_);
  EXPECT_EQ(ToolBarAddBitmap(bar, 4), 0);
  // The answer is the index of the first image added: four images take 0 to 3, so the next batch
  // starts at 4.
  EXPECT_EQ(ToolBarAddBitmap(bar, 2), 4);
  // Adding a button or a separator answers the number of buttons there are afterwards, here 1, 2
  // and 3, whereas strings answer their own index from 0.
  EXPECT_EQ(ToolBarAddButton(bar, 0, 300, 0, -1), 1);
  EXPECT_EQ(ToolBarAddSeparator(bar), 2);
  EXPECT_EQ(ToolBarAddButton(bar, 1, 301, 0, -1), 3);
  EXPECT_EQ(ToolBarAddString(bar, "Save"), 0);
  EXPECT_EQ(ToolBarAddString(bar, "Load"), 1);
  EXPECT_EQ(ui::toolString(bar, 1), "Load");
  EXPECT_EQ(ui::toolString(bar, 2), "");
  EXPECT_EQ(ToolBarAddString(bar, nullptr), -1);
  EXPECT_TRUE(ToolBarDeleteButton(bar, 1));
  // Two buttons remain after the deletion, so index 5 is past the end and is refused.
  EXPECT_FALSE(ToolBarDeleteButton(bar, 5));
  EXPECT_TRUE(ToolBarDeleteAll(bar));
  EXPECT_EQ(ui::toolButtonCount(bar), 0);

  WindowHandle track = CreateTrackBar(WS_VISIBLE, RECT{0, 0, 100, 20}, dialog_, 30);
  TrackBarSetRange(dialog_, 30, 0, 50, true);
  TrackBarSetPos(track, 80);
  // The position was set to 80 and is held to the upper end of the range, 50.
  EXPECT_EQ(TrackBarGetPos(dialog_, 30), 50);
  WindowHandle buddy = CreateEdit(WS_VISIBLE, RECT{0, 0, 40, 20}, dialog_, 31, 0, 0);
  WindowHandle spin = CreateUpDown(WS_VISIBLE, RECT{40, 0, 50, 20}, dialog_, 32);
  // A range may run backwards; the lower bound stays 10 and is not swapped with 0.
  EXPECT_TRUE(UpDownSetRange(spin, 10, 0, buddy));
  EXPECT_EQ(ui::rangeMin(spin), 10);
  EXPECT_EQ(ui::buddy(spin), buddy);
}

// What a control tells its parent, in order.
struct Heard : ui::Sink {
  // One list for all kinds of event, so that the comparison also checks their order.
  std::vector<std::string> events;
  bool onEvent(ui::Widget, ui::Event& e) override {
    if (e.type == ui::EventType::Command && e.code == ui::Code::EditChange) events.push_back("change " + ui::text(e.source));
    if (e.type == ui::EventType::Notify && e.code == ui::Code::DeltaPos) events.push_back("delta " + std::to_string(e.pos));
    if (e.type == ui::EventType::HScroll) events.push_back("slide " + std::to_string(e.pos));
    return true;
  }
};

// The edit is made with a limit of 4, which leaves room for three characters, so 12345 arrives as
// 123. Typing "ab" and then setting the same text from code gives one notification each, even
// though the second changes nothing. The combo box stays silent, which is why the list ends after
// three entries.
TEST_F(Controls, TextSetFromCodeTellsTheParentAsTypingDoes) {
  Heard heard;
  ui::setSink(dialog_, &heard);
  WindowHandle edit = CreateEdit(WS_VISIBLE, RECT{0, 0, 40, 20}, dialog_, 31, 4, 0);
  SetWindowInteger(edit, 12345);
  ui::userType(edit, "ab");
  ui::setText(edit, "ab");
  WindowHandle combo = CreateComboBox(WS_VISIBLE, RECT{0, 30, 40, 50}, dialog_, 32);
  ui::setText(combo, "not an edit");
  EXPECT_EQ(heard.events, (std::vector<std::string>{"change 123", "change ab", "change ab"}));
  // The sink is a local of the test, while the dialog lives on until TearDown; it must not keep a
  // pointer to it.
  ui::setSink(dialog_, nullptr);
}

// With the default range the upper arrow gives -1, and with the range 0 to 10 it gives 1, so the
// sign follows the direction of the range. The track bar has the range 10 to 10, so a slide to 40
// is reported as 10.
TEST_F(Controls, ArrowsAndThumbsTellTheirParent) {
  Heard heard;
  ui::setSink(dialog_, &heard);
  WindowHandle buddy = CreateEdit(WS_VISIBLE, RECT{0, 0, 40, 20}, dialog_, 31, 0, 0);
  WindowHandle spin = CreateUpDown(WS_VISIBLE, RECT{40, 0, 50, 20}, dialog_, 32);
  ui::setBuddy(spin, buddy);
  // At the default range the upper arrow tells a negative delta; the buddy keeps its text.
  ui::userSpin(spin, 1);
  UpDownSetRange(spin, 0, 10, 0);
  ui::userSpin(spin, 1);
  WindowHandle track = CreateTrackBar(WS_VISIBLE, RECT{0, 30, 100, 50}, dialog_, 33);
  TrackBarSetRange(track, 10, 10, false);
  ui::userSlide(track, 40);
  EXPECT_EQ(heard.events, (std::vector<std::string>{"delta -1", "delta 1", "slide 10"}));
  EXPECT_EQ(ui::text(buddy), "");
  ui::setSink(dialog_, nullptr);
}

TEST_F(Controls, ColumnsTakeAPercentageAndAppend) {
  WindowHandle l = list({});
  // A negative width is a percentage of the list's width: -50 of 400 gives 200. The answer is 1
  // because list() has already made column 0.
  EXPECT_EQ(ListViewInsertColumn(l, -1, "half", -50, -1), 1);
  EXPECT_EQ(ui::columnWidth(l, 1), 200);
  EXPECT_EQ(ListViewGetColumnCount(l), 2);
}

TEST_F(Controls, MovesSwapNeighbours) {
  WindowHandle l = list({"0", "1", "2", "3", "4"});
  // True moves a row up and false moves it down, by one place each. Row 3 holds "3" at first and
  // changes places with "2"; the second call then finds "2" in row 3 and swaps it with "4".
  ListViewMoveItem(l, 3, true);
  EXPECT_EQ(column(l, 0), (std::vector<std::string>{"0", "1", "3", "2", "4"}));
  ListViewMoveItem(l, 3, false);
  EXPECT_EQ(column(l, 0), (std::vector<std::string>{"0", "1", "3", "4", "2"}));
  // The first row has no neighbour above it, so the call leaves it in place.
  ListViewMoveItem(l, 0, true);
  EXPECT_EQ(column(l, 0)[0], "0");
}

TEST_F(Controls, SortsAreStableByKind) {
  WindowHandle l = list({"10", "9.5", "-1"});
  EXPECT_TRUE(ListViewSortByColumn(l, 0, kSortReal, true));
  // As text "10" would come before "9.5", so this order shows that the values are compared as
  // numbers.
  EXPECT_EQ(column(l, 0), (std::vector<std::string>{"-1", "9.5", "10"}));
  WindowHandle t = list({"b", "A"});
  ListViewSortByColumn(t, 0, kSortTextNoCase, true);
  EXPECT_EQ(column(t, 0), (std::vector<std::string>{"A", "b"}));
  // The smallest and largest 32-bit integers are in the list because a comparison by subtraction
  // would overflow on them.
  WindowHandle e = list({"2", "1", "2", "-2147483648", "2147483647"});
  for (int i = 0; i < 5; ++i) ListViewSetItemData(e, i, i);
  ListViewSortByColumn(e, 0, kSortInteger, true);
  EXPECT_EQ(column(e, 0), (std::vector<std::string>{"-2147483648", "1", "2", "2", "2147483647"}));
  // The two rows reading "2" started in rows 0 and 2 and carry those numbers as data. A stable
  // sort keeps 0 ahead of 2.
  EXPECT_LT(ListViewGetItemData(e, 2), ListViewGetItemData(e, 3));
  // An unknown kind of sort is refused.
  EXPECT_FALSE(ListViewSortByColumn(e, 0, 4, true));
}

TEST_F(Controls, SavesTabbedLines) {
  WindowHandle l = list({"a", "d"});
  ListViewInsertColumn(l, -1, "b", 10, -1);
  ListViewInsertColumn(l, -1, "c", 10, -1);
  ListViewSetItemTextF(l, 0, 1, "%s", "b");
  ListViewSetItemTextF(l, 0, 2, "%d", 3);
  ListViewSetItemTextF(l, 1, 1, "e");
  char path[] = "/tmp/listXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Columns are parted by tabs and rows end in a carriage return and a line feed. The third cell
  // of the second row was never set, yet its tab is written, so each line has the same number of
  // columns.
  EXPECT_TRUE(ListViewSaveText(l, fd));
  EXPECT_FALSE(ListViewSaveText(l, -1));
  // Writing left the file offset at the end, so it has to go back before the text can be read.
  lseek(fd, 0, SEEK_SET);
  char buffer[64] = {};
  ASSERT_GT(read(fd, buffer, sizeof buffer - 1), 0);
  close(fd);
  unlink(path);
  EXPECT_STREQ(buffer, "a\tb\t3\r\nd\te\t\r\n");
}

TEST_F(Controls, ButtonsCombosAndEdits) {
  WindowHandle box = CreateCheckBox(WS_VISIBLE, RECT{0, 0, 50, 10}, dialog_, 7, "three");
  CheckBoxSetThreeState(box, true);
  ui::setCheck(box, ui::kIndeterminate);
  // The third state is neither on nor off, and the wrapper counts it as not checked.
  EXPECT_FALSE(ButtonGetCheck(box));
  ButtonSetCheck(dialog_, 7, true);
  EXPECT_TRUE(ButtonGetCheck(dialog_, 7));

  WindowHandle combo = CreateComboBox(WS_VISIBLE, RECT{0, 0, 50, 10}, dialog_, 8);
  EXPECT_EQ(ComboAddStringDataF(combo, 11, "one %d", 1), 0);
  EXPECT_EQ(ComboAddStringDataF(combo, 22, "two"), 1);
  ComboSetCurSel(combo, 1);
  // Replacing the text of an entry must keep both the selection and the data: entry 1 is still
  // selected and still answers 22.
  EXPECT_TRUE(ComboSetStringF(combo, 1, "deux"));
  EXPECT_EQ(ComboGetCurSel(combo), 1);
  EXPECT_EQ(ui::entryText(combo, 1), "deux");
  EXPECT_EQ(ComboGetCurSelData(combo), 22);
  // Two entries make 1 the last valid index, so 2 is refused.
  EXPECT_FALSE(ComboSetStringF(combo, 2, "past"));
  EXPECT_EQ(ComboGetCount(combo), 2);
  EXPECT_TRUE(ComboSelectData(dialog_, 8, 11));
  EXPECT_EQ(ComboGetCurSel(combo), 0);
  // No entry carries 33, so the selection fails.
  EXPECT_FALSE(ComboSelectData(dialog_, 8, 33));

  WindowHandle edit = CreateEdit(WS_VISIBLE, RECT{0, 0, 50, 10}, dialog_, 9, 0, 0);
  EXPECT_TRUE(EditSetLimit(edit, 256));
  ui::setText(edit, std::string(300, 'x'));
  // The limit counts the terminator, so 256 lets 255 characters through and the rest of the 300 is
  // cut.
  EXPECT_EQ(ui::text(edit).size(), 255u);
  // A limit of 0 is refused and the earlier one stays in force.
  EXPECT_FALSE(EditSetLimit(edit, 0));
  EXPECT_EQ(ui::textLimit(edit), 255);
  char path[] = "/tmp/editXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  ui::setText(edit, "kept");
  // The file is still empty at this point. Loading it fails and must leave the text in the edit
  // alone.
  EXPECT_FALSE(EditLoadFile(edit, path));
  EXPECT_EQ(ui::text(edit), "kept");
  FILE* f = std::fopen(path, "w");
  std::fputs("line", f);
  std::fclose(f);
  EXPECT_TRUE(EditLoadFile(edit, path));
  EXPECT_EQ(ui::text(edit), "line");
  EXPECT_FALSE(EditLoadFile(edit, "/nonexistent/file"));
  unlink(path);
}

// Records the notifications an edit's key watcher sends.
class KeyWatcher : public ui::Sink {
 public:
  // Answers false, so a key reported as handled in the test was stopped by the edit and not by
  // this sink.
  bool onEvent(WindowHandle, ui::Event& e) override {
    if (e.type == ui::EventType::Notify && e.code == ui::Code::KeyDown) keys.push_back(e.key);
    return false;
  }
  std::vector<std::uint32_t> keys;
};

// Both keys are reported to the parent, but only the up arrow is swallowed: send() answers true
// for it and false for Q, which goes on to the edit.
TEST_F(Controls, EditKeysReachTheParentAndUpDownStop) {
  KeyWatcher watcher;
  ui::setSink(dialog_, &watcher);
  WindowHandle edit = CreateEdit(WS_VISIBLE, RECT{0, 0, 50, 10}, dialog_, 9, 0, 0);
  ASSERT_TRUE(EditSubclassKeys(edit));
  ui::Event down;
  down.type = ui::EventType::KeyDown;
  down.key = platform::window::VK_UP;
  EXPECT_TRUE(ui::send(edit, down));
  down.key = 'Q';
  EXPECT_FALSE(ui::send(edit, down));
  EXPECT_EQ(watcher.keys, (std::vector<std::uint32_t>{platform::window::VK_UP, 'Q'}));
  ui::setSink(dialog_, nullptr);
}

TEST_F(Controls, FileDialogsGiveFolderAndNames) {
  FILE_FILTER filter;
  filter.Add("*.txt", "Text");
  char* result = nullptr;
  // Two names and filter number 1 are the answer to the next file dialog.
  headless::queueFile({"/data/a.txt", "/data/b.txt"}, 1);
  int index = 0;
  ASSERT_TRUE(OpenFileDialog(&result, "/data", 0, filter.Text(), "txt", "Open", nullptr, OFN_ALLOWMULTISELECT,
                             nullptr, &index));
  EXPECT_TRUE(headless::lastFileRequest().multiple);
  EXPECT_EQ(index, 1);
  char out[260];
  const char* cursor = nullptr;
  // The result holds the folder and the names together, so the paths are taken out one by one with
  // the cursor. It is null after the last name, which ends the walk.
  ASSERT_TRUE(FirstSelectedFile(out, result, &cursor));
  EXPECT_STREQ(out, "/data/a.txt");
  ASSERT_TRUE(NextSelectedFile(out, result, &cursor));
  EXPECT_STREQ(out, "/data/b.txt");
  EXPECT_EQ(cursor, nullptr);
  // The dialog allocates the result and the caller releases it with delete[].
  delete[] result;
  // An empty list of names stands for a cancelled dialog, which answers false.
  headless::queueFile({}, 0);
  EXPECT_FALSE(OpenFileDialog(&result, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr));
}

// The name is typed without its extension, and a file with the extension is already there.
// Refusing to overwrite brings the file dialog back, so two file answers and two message box
// answers are used up before the call returns.
TEST_F(Controls, SaveAddsTheExtensionAndConfirmsOverwrite) {
  char path[] = "/tmp/saveXXXXXX";
  int fd = mkstemp(path);
  close(fd);
  std::string existing = std::string(path) + ".spl";
  std::FILE* f = std::fopen(existing.c_str(), "w");
  std::fclose(f);
  char* result = nullptr;
  // The user types the name without its extension, refuses, then accepts.
  headless::queueFile({path}, 1);
  headless::queueMessageBox(IDNO);
  headless::queueFile({path}, 1);
  headless::queueMessageBox(IDYES);
  std::uint32_t flags = 0;
  ASSERT_TRUE(SaveFileDialog(&result, "/tmp", 0, nullptr, "spl", "Save", nullptr, OFN_OVERWRITEPROMPT, &flags, nullptr));
  EXPECT_EQ(std::string(result), existing);
  // The extension that was added is the default one, so the flag for a different extension must
  // stay clear.
  EXPECT_EQ(flags & OFN_EXTENSIONDIFFERENT, 0u);
  delete[] result;
  unlink(existing.c_str());
  unlink(path);
}

TEST_F(Controls, ColoursKeepTheirByteOrderAndCustomList) {
  COLORREF colour = rgb(1, 2, 3);
  headless::queueColour(true, ui::Colour{10, 20, 30});
  COLORREF custom[16] = {};
  ASSERT_TRUE(ChooseColorDialog(&colour, 0, custom));
  // Red sits in the lowest byte: 10, 20 and 30 are 0x0A, 0x14 and 0x1E, which gives 0x001E140A.
  EXPECT_EQ(colour, 0x001E140Au);
  // The chosen colour also goes into the first custom slot.
  EXPECT_EQ(custom[0], colour);
  headless::queueColour(false, ui::Colour{});
  EXPECT_FALSE(ChooseColorDialog(&colour, 0, custom));
  // A cancelled dialog leaves the caller's colour as it was.
  EXPECT_EQ(colour, 0x001E140Au);
}

TEST_F(Controls, MessageBoxesAnswerTheirButton) {
  headless::queueMessageBox(IDYES);
  EXPECT_EQ(MessageYesNoF("Delete %d files?", 3), IDYES);
  EXPECT_EQ(headless::lastMessageBoxText(), "Delete 3 files?");
  char folder[260];
  headless::queueFolder(true, "/tmp");
  EXPECT_TRUE(BrowseForFolder(folder, 0, nullptr, "Pick", "/"));
  EXPECT_STREQ(folder, "/tmp");
}

ui::MenuEntry entry(const char* text, int command, bool checked = false) {
  ui::MenuEntry e;
  e.text = text;
  e.command = command;
  e.checked = checked;
  return e;
}

// The menu has an open entry, a blank one, a disabled one and one with a submenu. Picking 3 shows
// that submenus are searched. A disabled command, an unknown one and no answer at all give 0, the
// same as picking nothing.
TEST_F(Controls, PopupMenusAnswerThePickedCommand) {
  ui::MenuEntry open = entry("Open", 1);
  ui::MenuEntry greyed = entry("Close", 2);
  greyed.enabled = false;
  ui::MenuEntry more = entry("More", 0);
  more.submenu = {entry("Deep", 3, true)};
  const std::vector<ui::MenuEntry> menu = {open, ui::MenuEntry{}, greyed, more};
  struct Case {
    int queued;  // -1: nothing queued
    int answer;
  };
  const Case cases[] = {{1, 1}, {3, 3}, {2, 0}, {0, 0}, {99, 0}, {-1, 0}};
  for (const Case& c : cases) {
    if (c.queued >= 0) headless::queuePopup(c.queued);
    EXPECT_EQ(ui::popupMenu(dialog_, menu, ui::Point{5, 6}), c.answer) << c.queued;
  }
  EXPECT_EQ(headless::lastPopup().size(), 4u);
  EXPECT_TRUE(headless::lastPopup()[3].submenu[0].checked);
  EXPECT_EQ(headless::lastPopupPoint().x, 5);
  EXPECT_EQ(headless::lastPopupPoint().y, 6);
  // An empty menu shows nothing.
  headless::queuePopup(1);
  EXPECT_EQ(ui::popupMenu(dialog_, {}, ui::Point{}), 0);
  // The empty menu may leave its queued answer behind, and TearDown expects none.
  headless::clearAnswers();
}

// The canvas has no sink, so its request climbs to the group and then to the dialog until one of
// them answers true. The source stays the canvas all the way up. Once the group handles it, the
// dialog's count stays at 1.
TEST_F(Controls, AContextMenuRequestGoesUpUntilHandled) {
  struct Recorder : ui::Sink {
    bool handles = false;
    std::vector<ui::Widget> heard;
    bool onEvent(ui::Widget, ui::Event& e) override {
      if (e.type != ui::EventType::ContextMenu) return false;
      heard.push_back(e.source);
      return handles;
    }
  };
  Recorder top, middle;
  top.handles = true;
  ui::setSink(dialog_, &top);
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Container;
  spec.parent = dialog_;
  spec.sink = &middle;
  ui::Widget group = ui::create(spec);
  spec.kind = ui::Kind::Canvas;
  spec.parent = group;
  // The spec is used again, so the group's sink has to be taken out or the canvas would share it.
  spec.sink = nullptr;
  ui::Widget canvas = ui::create(spec);
  ui::userContextMenu(canvas, 7, 8);
  EXPECT_EQ(middle.heard, std::vector<ui::Widget>{canvas});
  EXPECT_EQ(top.heard, std::vector<ui::Widget>{canvas});
  middle.handles = true;
  ui::userContextMenu(canvas, 7, 8);
  EXPECT_EQ(top.heard.size(), 1u);
  // The group points to a local sink, so it is destroyed before that sink goes out of scope.
  ui::destroy(group);
  ui::setSink(dialog_, nullptr);
}

}  // namespace
