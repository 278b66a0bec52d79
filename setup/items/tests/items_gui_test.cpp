// Runs under xvfb-run: the dialog items' views on real GTK windows. Each kind
// is built from one fixture section, shows its loaded value, and one edit a
// user makes gives exactly one change notice.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/tests/message_capture.h"
#include "platform/ui/gtk_native.h"
#include "platform/ui/headless.h"
#include "setup/format/gsf_file.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/section_io.h"
#include "setup/items/choice_items.h"
#include "setup/items/dialog_host.h"
#include "setup/items/dialog_section.h"
#include "setup/items/edit_items.h"
#include "setup/items/spline_item.h"
#include "setup/items/spline_view_info.h"
#include "setup/items/static_items.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/tests/layout_check.h"

namespace {

namespace ui = platform::ui;
using gsf2::DIALOG_SECTION;

// The tests reach items by their place in this text, from the divider at 0 to the spline at 17.
// Adding or moving a line shifts the indexes after it, and the casts made with them.
const char kFixture[] =
    " Panel\n"
    "Divider \"Engine\" {\n bold\n}\n"
    "Button \"Go\"\n"
    "CheckBox On\n"
    "EditText Name\n"
    "EditInt Gears {\n Spin 0 10\n}\n"
    "EditFloat Mass\n"
    "EditFloat2 Size\n"
    "EditFloat3 Centre\n"
    "EditFloat4 Box\n"
    "ComboText Brand {\n String \"A\"\n String \"B\"\n}\n"
    "ComboList Level {\n String \"Low\" 1\n String \"High\" 5\n}\n"
    "Slider Grip {\n FloatRange 0 2\n}\n"
    "EditColor Paint\n"
    "EditFileBrowse Model\n"
    "EditPathBrowse Folder\n"
    "StaticEx \"Group\"\n"
    "EditInt Inner\n"
    "Spline Curve {\n Height 100\n}\n"
    ".End\n";

// Runs GTK until the condition holds or two seconds pass.
bool waitFor(const std::function<bool()>& done) {
  // A steady clock keeps the limit at two seconds even if the system time is changed.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::processEvents();
    // Sleeps two milliseconds between rounds, so that waiting does not keep a processor busy.
    g_usleep(2000);
  }
  return true;
}

// Gives each test a fresh dialog, setup file and window with one variable for each item that needs
// one. GTK itself is started once for the whole suite. The order in SetUp matters: the controls
// must exist before LoadValues can fill them, and the notices are cleared last.
class ItemsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ui::startGtk()) << "no display: run under xvfb-run"; }
  void SetUp() override {
    ASSERT_TRUE(wcc::InitWindowsSystem());
    dialog = readSection<DIALOG_SECTION>(kFixture, &out);
    ASSERT_NE(dialog, nullptr) << out.joined();
    auto* s = new gsf2::SETUP_SECTION(nullptr, "S", nullptr);
    // The variables are added through s after this call, so the file has to hold this very section
    // for the load to find them.
    file.AddSection(s, false, true);
    s->EnsureBool("On", 0);
    s->EnsureText("Name", "car");
    s->EnsureInt("Gears", 5);
    s->EnsureFloat("Mass", 1250.5f);
    s->EnsureR2DV("Size", gsf2::R2DV{1, 2});
    s->EnsureR3DV("Centre", gsf2::R3DV{1, 2, 3});
    s->EnsureRect("Box", gsf2::RECT{1, 2, 3, 4});
    s->EnsureText("Brand", "A");
    s->EnsureInt("Level", 5);
    s->EnsureFloat("Grip", 1.5f);
    s->EnsureARGB("Paint", 0x00FF8000u);
    s->EnsureText("Model", "a.mdl");
    s->EnsureText("Folder", "/data");
    s->EnsureInt("Inner", 3);
    s->EnsureText("Curve", "none.spl");
    // Only the variable's name is kept from a notice, which is enough to tell who sent it and how
    // often.
    dialog->SetNotify([this](const gsf2::DLG_ITEM_NOTIFY& n) { notices.push_back(n.variableName); });
    // The host works on the dialog through a plain pointer, so the dialog must outlive it.
    host = std::make_unique<gsf2::DIALOG_HOST>(dialog.get());
    int nextId = 100;
    ASSERT_TRUE(host->Create("items", 640, 900, &nextId));
    ui::show(host->Window(), true);
    dialog->LoadValues(&file, nullptr, -1);
    // A folder field tells the host even about its load, so what has been collected so far is
    // dropped before a test starts counting.
    notices.clear();
  }
  void TearDown() override {
    // The host and its windows go first, while the window system is still there to take them down.
    host.reset();
    wcc::ShutdownWindowsSystem();
  }
  template <class T>
  T* item(int i) {
    // The cast is not checked: T must be the class of the item at this place in the fixture.
    return static_cast<T*>(dialog->GetItem(i));
  }
  // The one notice an edit gives, by its variable; "" when there were none or more.
  std::string noticeOf(const std::function<void()>& edit) {
    notices.clear();
    edit();
    // A timeout is not reported here; it shows in the result as a count of zero.
    waitFor([&] { return !notices.empty(); });
    // Late duplicates get their chance to arrive.
    for (int i = 0; i < 10; ++i) ui::processEvents();
    // Any count but one gives a text such as "<0 notices>" or "<2 notices>". That matches no
    // variable, and a failed test then prints the count.
    return notices.size() == 1 ? notices[0] : "<" + std::to_string(notices.size()) + " notices>";
  }
  static std::string shown(wcc::WindowHandle edit) {
    // Reads the GTK entry itself, so the test sees what is on the screen and not what the item
    // believes it has set.
    return gtk_entry_get_text(GTK_ENTRY(ui::gtk::nativeWidget(edit)));
  }

  MessageCapture out;
  // Members are destroyed from the last to the first, so even without TearDown the host would go
  // before the dialog it points to.
  std::unique_ptr<DIALOG_SECTION> dialog;
  gsf2::GSF_FILE file;
  std::unique_ptr<gsf2::DIALOG_HOST> host;
  std::vector<std::string> notices;
};

TEST_F(ItemsGui, EveryKindShowsItsValueInGtk) {
  GtkWidget* gears = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit());
  // Showing a window takes effect only as GTK handles events, so the test waits until an edit is
  // mapped before it looks at anything.
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(gears); }));
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_TEXT>(3)->GetEdit()), "car");
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit()), "5");
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_FLOAT>(5)->GetEdit(0)), "1250.5");
  // Edits are counted from 0, so this is the third component of the vector.
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_FLOAT3>(7)->GetEdit(2)), "3");
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_FLOAT4>(8)->GetEdit(3)), "4");
  GtkWidget* level = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_COMBO_LIST>(10)->GetCombo());
  // The loaded value 5 belongs to "High", the second string, which is row 1.
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(level)), 1);
  GtkWidget* grip = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_SLIDER>(11)->GetTrackBar());
  // 1.5 in a range of 0 to 2 is three quarters of the bar, position 75.
  EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(grip)), 75);
  // The green byte of the loaded colour is 0x80, shown in decimal.
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_COLOR>(12)->GetEdit(gsf2::DLG_ITEM_EDIT_COLOR::kGreen)), "128");
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_FILE_BROWSE>(13)->GetEdit()), "a.mdl");
  // This edit lies inside the group, yet it keeps its own place in the dialog's list after the
  // group's 15.
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_INT>(16)->GetEdit()), "3");
  GtkWidget* label = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_DIVIDER>(0)->GetTextWindow());
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Engine");
  // The spline's file is missing: its viewer shows, disabled.
  GtkWidget* viewer = ui::gtk::nativeWindow(item<gsf2::DLG_ITEM_SPLINE>(17)->GetViewer());
  ASSERT_NE(viewer, nullptr);
  // The viewer is created all the same, so the item still has a window to lay out.
  EXPECT_FALSE(gtk_widget_get_sensitive(viewer));
}

TEST_F(ItemsGui, OneEditGivesOneNotice) {
  GtkWidget* gears = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit());
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(gears); }));
  // A button has no variable, so its one notice carries an empty name. Had there been no notice,
  // the result would be "<0 notices>" and the check would fail.
  EXPECT_EQ(noticeOf([&] { ui::userClick(item<gsf2::DLG_ITEM_BUTTON>(1)->GetButton()); }), "");
  EXPECT_EQ(noticeOf([&] { ui::userClick(item<gsf2::DLG_ITEM_CHECK_BOX>(2)->GetBox()); }), "On");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_TEXT>(3)->GetEdit(), "bus"); }), "Name");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit(), "7"); }), "Gears");
  // Starts from the 7 typed just before; one step up gives the 8 checked next and again after the
  // store.
  EXPECT_EQ(noticeOf([&] { ui::userSpin(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetUpDown(), 1); }), "Gears");
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit()), "8");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_FLOAT>(5)->GetEdit(0), "2"); }), "Mass");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_FLOAT2>(6)->GetEdit(1), "5"); }), "Size");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_FLOAT3>(7)->GetEdit(0), "5"); }), "Centre");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_FLOAT4>(8)->GetEdit(0), "5"); }), "Box");
  // Row 1 is picked because "A", row 0, is already loaded; choosing the same row again would be no
  // change.
  EXPECT_EQ(noticeOf([&] { ui::userSelect(item<gsf2::DLG_ITEM_COMBO_TEXT>(9)->GetCombo(), 1); }), "Brand");
  EXPECT_EQ(noticeOf([&] { ui::userSelect(item<gsf2::DLG_ITEM_COMBO_LIST>(10)->GetCombo(), 0); }), "Level");
  EXPECT_EQ(noticeOf([&] { ui::userSlide(item<gsf2::DLG_ITEM_SLIDER>(11)->GetTrackBar(), 25); }), "Grip");
  // The edit follows the bar to a quarter of the range, 0.5, without a second notice for its new
  // text.
  EXPECT_EQ(shown(item<gsf2::DLG_ITEM_SLIDER>(11)->GetEdit()), "0.5");
  EXPECT_EQ(noticeOf([&] {
              ui::userType(item<gsf2::DLG_ITEM_EDIT_COLOR>(12)->GetEdit(gsf2::DLG_ITEM_EDIT_COLOR::kRed), "9");
            }),
            "Paint");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_FILE_BROWSE>(13)->GetEdit(), "b.mdl"); }), "Model");
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_PATH_BROWSE>(14)->GetEdit(), "/srv"); }), "Folder");
  // Inside the group: the group passes the edit's notification on.
  EXPECT_EQ(noticeOf([&] { ui::userType(item<gsf2::DLG_ITEM_EDIT_INT>(16)->GetEdit(), "4"); }), "Inner");

  // Nothing is written to the file by the edits above until this call.
  dialog->StoreValues(&file);
  std::int32_t stored = 0;
  ASSERT_TRUE(file.GetInt("Gears", -1, &stored, 0));
  // 5 was loaded, 7 typed and one step added, so 8 shows that the last value was stored.
  EXPECT_EQ(stored, 8);
}

// Hands the widget a pointer event at (x, y) of its own window, as GDK would.
void pointerEvent(GtkWidget* w, GdkEventType type, double x, double y) {
  // A GtkLayout receives the events of its scrolled area on a separate inner window, and
  // coordinates count from there; other widgets use their ordinary window.
  GdkWindow* window = GTK_IS_LAYOUT(w) ? gtk_layout_get_bin_window(GTK_LAYOUT(w)) : gtk_widget_get_window(w);
  GdkEvent* e = gdk_event_new(type);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // An event made by hand has no device, and GTK expects pointer events to name one.
  gdk_event_set_device(e, gdk_seat_get_pointer(seat));
  if (type == GDK_MOTION_NOTIFY) {
    // The event owns a reference to its window, which gdk_event_free gives back. Without the extra
    // reference here the window would lose one that belongs to someone else.
    e->motion.window = GDK_WINDOW(g_object_ref(window));
    e->motion.x = x;
    e->motion.y = y;
    // Marks the first button as held, which is what makes a motion part of a drag.
    e->motion.state = GDK_BUTTON1_MASK;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.x = x;
    e->button.y = y;
    e->button.button = 1;
  }
  // Delivers the event straight to the widget before returning, so no wait is needed between the
  // steps of a drag.
  gtk_widget_event(w, e);
  gdk_event_free(e);
}

TEST_F(ItemsGui, DraggingTheHeadersDividerMovesTheControls) {
  wcc::WindowHandle header = dialog->GetHeader();
  GtkWidget* layout = ui::gtk::nativeWidget(header);
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(layout); }));
  auto* gears = item<gsf2::DLG_ITEM_EDIT_INT>(4);
  int left = dialog->GetLayout().left;
  // 151 is close enough to the divider at 150 to take hold of it.
  pointerEvent(layout, GDK_BUTTON_PRESS, 151, 5);
  pointerEvent(layout, GDK_MOTION_NOTIFY, 200, 5);
  pointerEvent(layout, GDK_BUTTON_RELEASE, 230, 5);
  // The release at 230 sets the width; the motion to 200 was only a stage on the way.
  EXPECT_EQ(dialog->GetColumnWidth(), 230);
  EXPECT_EQ(ui::rect(gears->GetEdit()).left, left + 230);
  GtkWidget* title = ui::gtk::nativeWindow(ui::findChild(header, 2));
  int x = 0;
  // The position is asked of the GTK container itself, so this checks the real widget and not the
  // toolkit's record of it.
  gtk_container_child_get(GTK_CONTAINER(layout), title, "x", &x, nullptr);
  // The title stands 2 to the right of the column's edge: 230 + 2.
  EXPECT_EQ(x, 232);
}

TEST_F(ItemsGui, EveryKindLaysOutInsideThePanel) {
  auto* window = GTK_WINDOW(ui::gtk::nativeWindow(host->Window()));
  GtkWidget* gears = ui::gtk::nativeWidget(item<gsf2::DLG_ITEM_EDIT_INT>(4)->GetEdit());
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(gears); }));
  // Being mapped does not mean that sizes are final; a few more rounds let pending layout work
  // finish before it is measured.
  for (int i = 0; i < 10; ++i) ui::processEvents();
  layout_check::expectWindowFits(window);
}

TEST_F(ItemsGui, TheSplineViewPreferencesLayOutInsideTheirWindow) {
  // The preferences window works on the viewer of the spline item, which exists here although its
  // file could not be loaded.
  gsf2::_GSF_SPLINE_VIEW_INFO preferences(item<gsf2::DLG_ITEM_SPLINE>(17)->GetViewer());
  // Has to be in place before Show, since it acts on the window with this title once that appears.
  layout_check::WhenShown check("Spline view preferences");
  preferences.Show(host->Window());
  // Without this the test would also pass if the window had never come up and nothing had been
  // measured.
  EXPECT_TRUE(check.checked());
}

}  // namespace
