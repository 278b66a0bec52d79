// Runs under xvfb-run: the toolkit on real GTK windows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/gtk_native.h"
#include "platform/ui/headless.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_handler.h"
#include "setup/toolkit/list_sort.h"
#include "setup/toolkit/message_box_ex.h"
#include "setup/toolkit/static_ex.h"
#include "setup/toolkit/window_helpers.h"
#include "setup/toolkit/tests/every_control.h"
#include "setup/toolkit/tests/layout_check.h"

namespace {

using namespace wcc;
namespace ui = platform::ui;

// Runs GTK until the condition holds or two seconds pass.
bool waitFor(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The condition is tested before the deadline, so one that already holds returns true without
  // running GTK at all.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::processEvents();
    // Sleeps 2 ms between rounds, so the wait does not spin.
    g_usleep(2000);
  }
  return true;
}

// GTK is started once for the whole suite, while the toolkit is initialised and shut down around
// each test, so no test inherits its state from the one before. Without a display the suite setup
// fails with the hint.
class Gui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ui::startGtk()) << "no display: run under xvfb-run"; }
  void SetUp() override { ASSERT_TRUE(InitWindowsSystem()); }
  void TearDown() override { ShutdownWindowsSystem(); }
};

// Records command ids in the order they arrive and answers true to them, so a test can compare the
// complete list and notice an extra command as well as a missing one.
class Probe : public DIALOG_HANDLER {
 public:
  bool OnCommand(int id, Code, WindowHandle) override {
    commands.push_back(id);
    return true;
  }
  std::vector<int> commands;
};


TEST_F(Gui, TemplatedDialogShowsAndAClickReachesOnCommand) {
  Probe d;
  addEveryControl(d, WS_VISIBLE);
  WindowHandle w = d.Create(0);
  ASSERT_NE(w, 0u);
  GtkWidget* ok = ui::gtk::nativeWidget(ui::findChild(w, IDOK));
  // The window is mapped while GTK handles its events, so the test runs the loop until the button
  // is on screen and only then clicks.
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(ok); }));
  for (int id : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20})
    EXPECT_TRUE(gtk_widget_get_visible(ui::gtk::nativeWindow(ui::findChild(w, id)))) << id;
  ui::userClick(ui::findChild(w, IDOK));
  EXPECT_TRUE(waitFor([&] { return !d.commands.empty(); }));
  // Comparing the whole list also catches a command that some control sent while the dialog was
  // being built or shown.
  EXPECT_EQ(d.commands, (std::vector<int>{IDOK}));
}

// Sets each value on one side and reads it on the other, so a toolkit that answered from a stale
// copy of its own would fail.
TEST_F(Gui, StateRoundTripsThroughGtk) {
  Probe d;
  addEveryControl(d, WS_VISIBLE);
  WindowHandle w = d.Create(0);
  WindowHandle edit = ui::findChild(w, 13), check = ui::findChild(w, 10), combo = ui::findChild(w, 14);
  SetWindowTextF(edit, "%d apples", 3);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(ui::gtk::nativeWidget(edit))), "3 apples");
  gtk_entry_set_text(GTK_ENTRY(ui::gtk::nativeWidget(edit)), "typed");
  EXPECT_EQ(ui::text(edit), "typed");

  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui::gtk::nativeWidget(check)), TRUE);
  EXPECT_TRUE(ButtonGetCheck(check));
  ButtonSetCheck(check, false);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ui::gtk::nativeWidget(check))));

  ComboAddStringF(combo, "first");
  ComboAddStringF(combo, "second");
  GtkComboBox* gcombo = GTK_COMBO_BOX(ui::gtk::nativeWidget(combo));
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(gcombo), nullptr), 2);
  gtk_combo_box_set_active(gcombo, 1);
  EXPECT_EQ(ComboGetCurSel(combo), 1);
  // Renaming the selected entry must keep it selected; replacing it by a remove and an insert
  // could lose the selection.
  ComboSetStringF(combo, 1, "zweite");
  EXPECT_EQ(gtk_combo_box_get_active(gcombo), 1);

  WindowHandle list = ui::findChild(w, 16);
  ListViewInsertColumn(list, -1, "n", 40, -1);
  // The rows go in as the reverse of the wanted order. Sorted as text they would come out as -1,
  // 10, 9.5, so the expected -1, 9.5, 10 proves a numeric comparison.
  for (const char* c : {"10", "9.5", "-1"}) ListViewInsertItem(list, -1, 0, c, -1, 0);
  ListViewSortByColumn(list, 0, kSortReal, true);
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(ui::gtk::nativeWidget(list)));
  std::vector<std::string> order;
  GtkTreeIter it;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &it); more; more = gtk_tree_model_iter_next(model, &it)) {
    gchar* text = nullptr;
    // GTK hands out a copy of the string, which the loop must free; the closing -1 ends the
    // argument list.
    gtk_tree_model_get(model, &it, 0, &text, -1);
    order.emplace_back(text ? text : "");
    g_free(text);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"-1", "9.5", "10"}));
  ui::userSelectRow(list, 2);
  EXPECT_EQ(ListViewGetSelection(list), 2);
}

TEST_F(Gui, TheMenuKeyAsksForAContextMenuFromTheKeyboard) {
  struct Recorder : ui::Sink {
    std::vector<int> points;
    // Takes context menu events alone and answers true for them, which marks them as handled; the
    // rest get false.
    bool onEvent(ui::Widget, ui::Event& e) override {
      if (e.type != ui::EventType::ContextMenu) return false;
      points.insert(points.end(), {e.x, e.y});
      return true;
    }
  } parent;
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{40, 40, 300, 240};
  spec.sink = &parent;
  ui::Widget w = ui::create(spec);
  spec.kind = ui::Kind::Canvas;
  spec.parent = w;
  spec.rect = ui::Rect{10, 10, 100, 100};
  spec.sink = nullptr;
  ui::Widget canvas = ui::create(spec);
  ui::show(w, true);
  // The signal returns whether a handler took the key, so this turns TRUE only if the request was
  // dealt with.
  gboolean handled = FALSE;
  // The canvas has no menu: its parent hears of it.
  g_signal_emit_by_name(ui::gtk::nativeWidget(canvas), "popup-menu", &handled);
  EXPECT_TRUE(handled);
  // A menu asked for by key has no mouse position; -1, -1 says so, as it does in WM_CONTEXTMENU.
  EXPECT_EQ(parent.points, (std::vector<int>{-1, -1}));
  // The recorder lives on this function's stack, so the window lets go of its address before it is
  // destroyed.
  ui::setSink(w, nullptr);
  ui::destroy(w);
}

TEST_F(Gui, AListViewWithCheckBoxesShowsAndTogglesThem) {
  struct Recorder : ui::Sink {
    int changes = 0;
    bool onEvent(ui::Widget, ui::Event& e) override {
      if (e.type == ui::EventType::Notify && e.code == ui::Code::ItemChanged) ++changes;
      return false;
    }
  } parent;
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{40, 40, 300, 240};
  spec.sink = &parent;
  ui::Widget w = ui::create(spec);
  RECT r{10, 10, 280, 200};
  WindowHandle list = CreateListView(WS_VISIBLE, &r, w, 20, false);
  ASSERT_NE(list, 0u);
  ui::setFlag(list, ui::kCheckBoxes, true);
  ListViewInsertColumn(list, -1, "File name", -100, -1);
  for (const char* name : {"a.spl", "b.spl"}) ListViewInsertItem(list, -1, 0, name, -1, 0);
  // Checked before the window is shown: the box must appear ticked from the state already stored.
  ui::setRowChecked(list, 1, true);
  ui::show(w, true);
  GtkTreeView* tree = GTK_TREE_VIEW(ui::gtk::nativeWidget(list));
  // The box column comes first, before the text.
  GtkTreeViewColumn* boxes = gtk_tree_view_get_column(tree, 0);
  ASSERT_NE(boxes, nullptr);
  // The returned list belongs to the caller but the renderers in it belong to the column, so the
  // first one is taken out before the list alone is freed.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(boxes));
  ASSERT_NE(cells, nullptr);
  GtkCellRenderer* toggle = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  ASSERT_TRUE(GTK_IS_CELL_RENDERER_TOGGLE(toggle));
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  // Reads the box from the last column of the GTK model, not through the toolkit. A row that does
  // not exist reads as unchecked.
  auto shown = [&](int row) {
    GtkTreeIter it;
    gboolean active = FALSE;
    if (gtk_tree_model_iter_nth_child(model, &it, nullptr, row))
      gtk_tree_model_get(model, &it, gtk_tree_model_get_n_columns(model) - 1, &active, -1);
    return active != FALSE;
  };
  EXPECT_FALSE(shown(0));
  EXPECT_TRUE(shown(1));
  // A click on the first row's box.
  g_signal_emit_by_name(toggle, "toggled", "0");
  // The path string "0" in the signal names the first row. Both the toolkit's answer and the model
  // are read, as one could change without the other.
  EXPECT_TRUE(ui::rowChecked(list, 0));
  EXPECT_TRUE(shown(0));
  // The count covers the whole test: inserting rows and checking row 1 from code must add nothing,
  // and the click must add one.
  EXPECT_EQ(parent.changes, 1);
  ui::setSink(w, nullptr);
  ui::destroy(w);
}

// Nobody answers the box, so its timer has to end it. The custom button in slot 0 is there as
// another possible answer, yet the result must be the flagged default, IDNO.
TEST_F(Gui, ExtendedBoxTimesOutWithItsDefault) {
  MESSAGE_BOX_EX box;
  box.Reset(MESSAGE_BOX_EX::kIconQuestion | MESSAGE_BOX_EX::kDefaultNo);
  box.SetButton(0, "Later");
  box.SetTimeout(0.5f);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MessageBoxEx(0, "Save the spline?", MB_YESNO, box), IDNO);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The lower bound leaves 50 ms of slack under the half second; the upper one is wide so that a
  // slow machine still passes.
  EXPECT_GE(ms, 450);
  EXPECT_LT(ms, 5000);
}

// Timer callback that cancels a visible file chooser. Until one is found it returns
// G_SOURCE_CONTINUE and is called again after the same interval; after that it removes itself.
gboolean cancelChooser(gpointer) {
  GList* tops = gtk_window_list_toplevels();
  bool found = false;
  for (GList* t = tops; t; t = t->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
      gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_CANCEL);
      found = true;
    }
  }
  g_list_free(tops);
  return found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(Gui, FileChooserOpensAndCancels) {
  // The timer must be set before the call below, because OpenFileDialog does not return until the
  // chooser has been answered, and the callback runs from within that wait.
  guint source = g_timeout_add(200, cancelChooser, nullptr);
  (void)source;
  char* path = nullptr;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(OpenFileDialog(&path, "/tmp", 0, nullptr, "txt", "Open", nullptr, 0, nullptr, nullptr));
  // A cancelled dialog must leave the caller's pointer as it was, so there is nothing to free.
  EXPECT_EQ(path, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

ui::MenuEntry entry(const char* text, int command, bool checked = false) {
  ui::MenuEntry e;
  e.text = text;
  e.command = command;
  e.checked = checked;
  return e;
}

// Activates the shown menu's entry labelled as the data says, once it shows.
gboolean pickMenuEntry(gpointer label) {
  GList* tops = gtk_window_list_toplevels();
  bool found = false;
  for (GList* t = tops; t && !found; t = t->next) {
    // GTK puts a popup menu in a top-level window of its own, so the menu is looked for as the
    // child of each top-level.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_visible(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* i = items; i; i = i->next) {
      if (!GTK_IS_MENU_ITEM(i->data)) continue;
      // Labels are compared whole, and an item without one is skipped, since a std::string cannot
      // be built from null. Entries of a submenu are not searched through their parent item.
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(i->data));
      if (text && std::string(text) == static_cast<const char*>(label)) {
        // The last argument makes GTK close the menu as well, which lets the waiting popupMenu
        // call return.
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(child), GTK_WIDGET(i->data), TRUE);
        found = true;
        break;
      }
    }
    g_list_free(items);
  }
  g_list_free(tops);
  return found ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

TEST_F(Gui, APopupMenuAnswersThePickedEntry) {
  ui::CreateSpec spec;
  spec.kind = ui::Kind::Dialog;
  spec.rect = ui::Rect{50, 50, 250, 200};
  spec.text = "Menu";
  ui::Widget w = ui::create(spec);
  ASSERT_NE(w, 0u);
  ui::show(w, true);
  ASSERT_TRUE(waitFor([] { return true; }));
  ui::MenuEntry more = entry("More", 0);
  more.submenu = {entry("Deep", 3)};
  std::vector<ui::MenuEntry> menu = {entry("Open", 1), ui::MenuEntry{}, entry("Save", 2, true), more};
  // The timer keeps this pointer and takes it as non-const, hence a writable array that outlives
  // the call.
  static char save[] = "Save";
  g_timeout_add(100, pickMenuEntry, save);
  auto start = std::chrono::steady_clock::now();
  // Blocks until the timer picks "Save", tried every 100 ms, and must then answer that entry's
  // command, 2.
  EXPECT_EQ(ui::popupMenu(w, menu, ui::Point{80, 80}), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ui::destroy(w);
}

// The toolkit's own template: a box with every slot filled lays out clean.
TEST_F(Gui, TheExtendedMessageBoxLaysOutInsideItsWindow) {
  MESSAGE_BOX_EX box;
  box.Reset(MESSAGE_BOX_EX::kIconQuestion);
  box.SetTitle("Laid out");
  // Alternates short and long button labels (slot 0 "Skip", slot 1 "Overwrite all"), so the layout
  // has to cope with mixed widths.
  for (int i = 0; i < MESSAGE_BOX_EX::kSlots; ++i) {
    box.SetButton(i, i % 2 ? "Overwrite all" : "Skip");
    box.SetCheck(i, "Do the same for the files that follow");
  }
  // Must exist before the box opens, since MessageBoxEx blocks: its timer finds the window by this
  // title, checks the layout and closes it. The text has to match SetTitle above.
  layout_check::WhenShown check("Laid out");
  MessageBoxEx(0, "The file exists.\nWhat should happen to it and to the rest?", MB_YESNOCANCEL, box);
  // Misplaced controls are reported by the check itself; this catches the case where the window
  // never showed and nothing was checked.
  EXPECT_TRUE(check.checked());
}

class Shown : public DIALOG_HANDLER {};

TEST_F(Gui, AmpersandsBecomeMnemonicsAndToolBarsShowTheirLabels) {
  Shown d;
  d.BeginTemplate(WS_POPUP | WS_CAPTION | DS_SETFONT | WS_VISIBLE, "Mnemonics", POSITION{0, 0, 200, 100}, 0);
  // The label has no id of its own to be found by. Its mnemonic must lead to the combo box, the
  // next item in the template, so the order of these two lines matters.
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 5, 40, 8}, -1, kStaticClass, "&Adapter:");
  d.AddItem(WS_VISIBLE | CBS_DROPDOWNLIST, 0, POSITION{50, 5, 100, 60}, 10, kComboBoxClass, "");
  // A doubled ampersand stands for a plain one and a single one marks the next letter, so this
  // shows as "Salt & pepper" with p as the key.
  d.AddItem(WS_VISIBLE, 0, POSITION{5, 30, 60, 14}, 11, kButtonClass, "Salt && &pepper");
  // GTK marks mnemonics with an underscore. Unless it is escaped, this label would lose it and
  // gain c as its key.
  d.AddItem(WS_VISIBLE | BS_AUTOCHECKBOX, 0, POSITION{5, 50, 80, 10}, 12, kButtonClass, "snake_case");
  WindowHandle w = d.Create(0);
  ASSERT_NE(w, 0u);
  WindowHandle combo = ui::findChild(w, 10);
  GtkLabel* label = nullptr;
  for (WindowHandle c : ui::children(w))
    if (ui::kindOf(c) == ui::Kind::Static) label = GTK_LABEL(ui::gtk::nativeWidget(c));
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(gtk_label_get_text(label), "Adapter:");
  // GTK keeps the mnemonic key in lower case, so the capital A of the label is compared with
  // GDK_KEY_a.
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(label), static_cast<guint>(GDK_KEY_a));
  EXPECT_EQ(gtk_label_get_mnemonic_widget(label), ui::gtk::nativeWidget(combo));
  // The layer keeps the text as the toolkit gave it.
  EXPECT_EQ(ui::text(ui::findChild(w, 11)), "Salt && &pepper");
  GtkWidget* salt = gtk_bin_get_child(GTK_BIN(ui::gtk::nativeWidget(ui::findChild(w, 11))));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(salt)), "Salt & pepper");
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(salt)), static_cast<guint>(GDK_KEY_p));
  GtkWidget* snake = gtk_bin_get_child(GTK_BIN(ui::gtk::nativeWidget(ui::findChild(w, 12))));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(snake)), "snake_case");

  WindowHandle bar = CreateToolBar(WS_VISIBLE, w);
  ToolBarAddBitmap(bar, 2);
  ToolBarAddButton(bar, 0, 300, 0, ToolBarAddString(bar, "Save spline"));
  ToolBarAddSeparator(bar);
  ToolBarAddButton(bar, 1, 301, 0, -1);
  GtkToolbar* gtkBar = GTK_TOOLBAR(ui::gtk::nativeWidget(bar));
  // The separator counts as an item, which puts the second button at index 2.
  ASSERT_EQ(gtk_toolbar_get_n_items(gtkBar), 3);
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(gtk_toolbar_get_nth_item(gtkBar, 0))), "Save spline");
  // A button added with string -1 must have an empty label and not a null one; EXPECT_STREQ tells
  // the two apart.
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(gtk_toolbar_get_nth_item(gtkBar, 2))), "");
}

}  // namespace
