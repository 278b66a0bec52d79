/*
 * Drives a spline item through a headless window and checks what its viewer, its menus and the
 * files on disk show. The fixture writes three equal curve files, panel loads one name into a new
 * dialog, and command stands in for a toolbar click. Answers to message boxes, modal dialogs and
 * popups are queued before the action that opens them. The reference list and the start folder are
 * static, so they outlive a panel and have to be cleared between tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"
#include "fs/streams/open_flags.h"
#include "fs/tests/temp_dir.h"
#include "platform/ui/headless.h"
#include "setup/items/spline_item.h"
#include "setup/items/spline_view_info.h"
#include "setup/items/tests/panel.h"
#include "setup/spline/spline_files.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace {

namespace ui = platform::ui;
using gsf2::DLG_ITEM_SPLINE;
using items_test::Panel;

// Two keys from (0, 0) to (2, 1).
const char kSpline[] = "1\r\n\r\n0.000   0.000\r\n1.000   0.000\r\n1.000   1.000\r\n2.000   1.000\r\n\r\n0\r\n0\r\n";

// Panels are locals of the test bodies, so they are gone before TearDown destroys the file system
// they use.
class SplineItem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {"/"};
    fs::System::MountDrives(roots);
    for (const char* name : {"a.spl", "b.spl", "c.spl"}) dir.write(name, kSpline);
    DLG_ITEM_SPLINE::References().clear();
    ui::headless::start();
    ui::headless::clearAnswers();
  }
  void TearDown() override {
    DLG_ITEM_SPLINE::References().clear();
    // An answer left over means that a prompt the test expected never opened.
    EXPECT_EQ(ui::headless::pendingAnswers(), 0);
    fs::System::Destroy();
  }
  // A panel whose spline item names the file.
  std::unique_ptr<Panel> panel(const std::string& block, const std::string& file) {
    auto p = std::make_unique<Panel>("Spline Curve {\n" + block + "}\n");
    if (p->dialog) {
      p->setup->EnsureText("Curve", file.c_str());
      p->dialog->LoadValues(&p->file, nullptr, -1);
    }
    return p;
  }
  static DLG_ITEM_SPLINE* item(Panel& p) { return p.item<DLG_ITEM_SPLINE>(0); }
  static void command(Panel& p, int offset) {
    // Ids are relative to the item's own command base, so the same offsets work whatever ids the
    // window gave out.
    ui::Event e;
    e.type = ui::EventType::Command;
    e.source = item(p)->GetToolBar();
    e.id = item(p)->GetCommandBase() + offset;
    ui::send(p.host, e);
  }

  TempDir dir;
};

// The four numbers arrive in the order written: 0, -1, 10 and 1 fill range[0] to range[3], and
// style bit 0x80 is on.
TEST_F(SplineItem, FixWorldTurnsTheWorldUpsideDown) {
  auto p = panel(" FixWorld 0 -1 10 1\n", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr) << p->out.joined();
  wcc::WindowHandle viewer = item(*p)->GetViewer();
  EXPECT_TRUE(ui::isEnabled(viewer));
  EXPECT_TRUE(wcc::SplineViewerHasCurve(viewer));
  float range[4] = {};
  ASSERT_TRUE(wcc::SplineViewerGetViewRange(viewer, range));
  EXPECT_FLOAT_EQ(range[0], 0);
  EXPECT_FLOAT_EQ(range[1], -1);
  EXPECT_FLOAT_EQ(range[2], 10);
  EXPECT_FLOAT_EQ(range[3], 1);
  EXPECT_TRUE(wcc::SplineViewerGetStyle(viewer) & 0x80);
}

// The first line has a zero step, so sent is false for it and true for 0.5 with 0.25; the
// comparison holds only when both steps reached the model.
TEST_F(SplineItem, AGridNeedsBothSteps) {
  for (const char* grid : {" Grid 0.5 0\n", " Grid 0.5 0.25\n"}) {
    auto p = panel(grid, dir / "a.spl");
    ASSERT_NE(p->dialog, nullptr) << p->out.joined();
    wcc::SPLINE_VIEWER* model = wcc::SplineViewerModel(item(*p)->GetViewer());
    bool sent = std::string(grid).find("0.25") != std::string::npos;
    EXPECT_EQ(model->GridStepX() == 0.5f && model->GridStepY() == 0.25f, sent) << grid;
  }
}

// An absent file, a name with another extension and an empty name all still give a dialog; only
// the viewer is switched off.
TEST_F(SplineItem, AMissingFileDisablesTheViewer) {
  for (const std::string& file : {dir / "none.spl", dir / "a.txt", std::string()}) {
    auto p = panel("", file);
    ASSERT_NE(p->dialog, nullptr);
    EXPECT_FALSE(ui::isEnabled(item(*p)->GetViewer())) << file;
  }
}

// The item leaves its own file out: b.spl is one of the three listed, so two remain. The second
// panel names only c.spl, and a count of 1 shows that the static list was not added.
TEST_F(SplineItem, ReferenceCurvesComeFromTheListOrItsOwnNames) {
  DLG_ITEM_SPLINE::References() = {dir / "a.spl", dir / "b.spl", dir / "c.spl"};
  auto own = panel("", dir / "b.spl");
  EXPECT_EQ(wcc::SplineViewerGetBackgroundCount(item(*own)->GetViewer()), 2);
  // Names of its own, beside the setup file, replace the list.
  auto p = std::make_unique<Panel>("Spline Curve {\n AddSpline \"./c.spl\"\n}\n");
  ASSERT_NE(p->dialog, nullptr) << p->out.joined();
  p->dialog->SetSourcePath((dir / "car.gsf").c_str());
  p->setup->EnsureText("Curve", (dir / "a.spl").c_str());
  p->dialog->LoadValues(&p->file, nullptr, -1);
  EXPECT_EQ(wcc::SplineViewerGetBackgroundCount(item(*p)->GetViewer()), 1);
}

TEST_F(SplineItem, ClosingAfterAnEditAsksOnce) {
  auto p = panel("", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr);
  EXPECT_FALSE(item(*p)->IsModified());
  // The offset from kLeftConstant is the mode itself: + 1 gives extrapolation 1 on the left side,
  // which the loaded curve holds as pre.
  command(*p, DLG_ITEM_SPLINE::kLeftConstant + 1);
  EXPECT_TRUE(item(*p)->IsModified());
  EXPECT_EQ(wcc::SplineViewerGetExtrapolation(item(*p)->GetViewer(), true), 1);
  ui::headless::queueMessageBox(wcc::IDYES);
  // The question comes while the window is destroyed, so its answer has to be queued by then.
  p->window.reset();
  EXPECT_EQ(ui::headless::lastMessageBoxText(), "Save spline " + (dir / "a.spl") + "?");
  EXPECT_NE(dir.read("a.spl"), kSpline);
  // Read back, the saved curve keeps the new extrapolation.
  curve::Curve* saved = DLG_ITEM_SPLINE::LoadSplineFile((dir / "a.spl").c_str());
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->pre, 1);
  curve::destroy(saved);
}

TEST_F(SplineItem, AFailedSaveKeepsTheEditsMarked) {
  auto p = panel("", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr);
  command(*p, DLG_ITEM_SPLINE::kRightConstant + 2);
  // With the folder gone the save has nowhere to write. The first answer closes the error message;
  // the item stays modified, so closing the window asks again and takes the second.
  std::filesystem::remove_all(dir.path());
  ui::headless::queueMessageBox(wcc::IDOK);
  command(*p, DLG_ITEM_SPLINE::kSave);
  EXPECT_EQ(ui::headless::lastMessageBoxText(), "Can't save spline " + (dir / "a.spl"));
  EXPECT_TRUE(item(*p)->IsModified());
  ui::headless::queueMessageBox(wcc::IDNO);
  p->window.reset();
}

// The two segments below meet at (1, 1), so the keys are (0, 0), (1, 1) and (2, 0). Deleting with
// none selected beeps and changes nothing; with key 1 selected the middle one goes and two remain.
TEST_F(SplineItem, DeletingWithoutASelectedKeyBeeps) {
  // Three keys: a curve keeps two at least.
  dir.write("three.spl",
            "2\r\n\r\n0.000   0.000\r\n0.500   0.000\r\n"
            "0.500   1.000\r\n1.000   1.000\r\n\r\n1.000   1.000\r\n1.500   1.000\r\n"
            "1.500   0.000\r\n2.000   0.000\r\n\r\n0\r\n0\r\n");
  auto p = panel("", dir / "three.spl");
  ASSERT_NE(p->dialog, nullptr);
  wcc::WindowHandle viewer = item(*p)->GetViewer();
  int beeps = ui::headless::beepCount();
  command(*p, DLG_ITEM_SPLINE::kDeleteKey);
  EXPECT_EQ(ui::headless::beepCount(), beeps + 1);
  EXPECT_FALSE(item(*p)->IsModified());
  ASSERT_TRUE(wcc::SplineViewerSelectKey(viewer, 1));
  command(*p, DLG_ITEM_SPLINE::kDeleteKey);
  EXPECT_EQ(wcc::SplineViewerGetKeyCount(viewer), 2);
  EXPECT_TRUE(item(*p)->IsModified());
  ui::headless::queueMessageBox(wcc::IDNO);
  p->window.reset();
}

// Bit 0x40 starts on through SnapToGrid and command 9 clears it; command 10 leaves bit 0x2 off.
// Options do not change the curve, so the item stays unmodified and closing needs no queued
// answer.
TEST_F(SplineItem, OptionCommandsToggleTheirBits) {
  auto p = panel(" SnapToGrid 1\n", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr);
  wcc::WindowHandle viewer = item(*p)->GetViewer();
  EXPECT_TRUE(wcc::SplineViewerGetStyle(viewer) & 0x40);
  command(*p, 9);
  EXPECT_FALSE(wcc::SplineViewerGetStyle(viewer) & 0x40);
  command(*p, 10);
  EXPECT_FALSE(wcc::SplineViewerGetStyle(viewer) & 0x2);
  EXPECT_FALSE(item(*p)->IsModified());
}

// Only the item loaded from the chunked a.bspl writes to a stream; for the text file SaveToStream
// returns false and nothing is read back.
TEST_F(SplineItem, ATaggedSplineGoesToAStream) {
  curve::Curve* text = DLG_ITEM_SPLINE::LoadSplineFile((dir / "a.spl").c_str());
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(wcc::SaveSplineChunked(text, (dir / "a.bspl").c_str()));
  curve::destroy(text);
  for (const char* name : {"a.spl", "a.bspl"}) {
    auto p = panel("", dir / name);
    ASSERT_NE(p->dialog, nullptr);
    std::string out = dir / (std::string("out-") + name);
    fs::FILE_STREAM* stream =
        fs::System::OpenFile(out.c_str(), fs::OPEN_FILE_WRITE, fs::OPEN_FILE_SHARE_NONE, fs::OPEN_FILE_CREATEALWAYS);
    ASSERT_NE(stream, nullptr);
    bool tagged = std::string(name) == "a.bspl";
    EXPECT_EQ(item(*p)->SaveToStream(stream), tagged) << name;
    curve::Curve* back = tagged ? wcc::LoadSplineChunked(out.c_str()) : nullptr;
    if (tagged) {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->keyCount, 2);
    }
    curve::destroy(back);
  }
}

// The start folder holds things the search must leave out: a .txt file, a hidden folder and a link
// back to the root, which would never end if followed. The .bspl with bad content is listed by its
// extension and dropped only on Ok.
TEST_F(SplineItem, ThePreferencesPickTheReferenceCurvesOfLaterItems) {
  dir.write("sub/d.bspl", "not a spline");
  dir.write("sub/notes.txt", "");
  dir.write(".hidden/e.spl", kSpline);
  std::filesystem::create_directory_symlink(dir.path(), dir / "sub/loop");
  DLG_ITEM_SPLINE::StartFolder() = dir.path();
  auto p = panel("", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr);
  std::vector<std::string> listed;
  // Runs when the command below opens the modal dialog, so everything it captures by reference has
  // to outlive that command.
  ui::headless::queueModal([&](ui::Widget dialog) {
    ui::Widget list = ui::findChild(dialog, gsf2::_GSF_SPLINE_VIEW_INFO::kList);
    for (int row = 0; row < ui::rowCount(list); ++row) {
      listed.push_back(ui::cell(list, row, 0));
      // The unreadable one is picked too: Ok drops it.
      ui::userSelectRow(list, row);
      ui::Event twice;
      twice.type = ui::EventType::Notify;
      twice.code = ui::Code::DoubleClick;
      twice.source = list;
      twice.id = gsf2::_GSF_SPLINE_VIEW_INFO::kList;
      ui::send(dialog, twice);
    }
    ui::userClick(ui::findChild(dialog, 10));  // "Show axes" off
    ui::userClick(ui::findChild(dialog, gsf2::_GSF_SPLINE_VIEW_INFO::kOk));
  });
  command(*p, DLG_ITEM_SPLINE::kViewPreferences);
  EXPECT_EQ(listed, (std::vector<std::string>{dir / "a.spl", dir / "b.spl", dir / "c.spl", dir / "sub/d.bspl"}));
  EXPECT_EQ(DLG_ITEM_SPLINE::References(), (std::vector<std::string>{dir / "a.spl", dir / "b.spl", dir / "c.spl"}));
  // All three show here, the item's own a.spl included; an item loaded later, like the one on
  // b.spl, leaves its own out and shows two.
  EXPECT_EQ(wcc::SplineViewerGetBackgroundCount(item(*p)->GetViewer()), 3);
  EXPECT_EQ(item(*p)->GetOptions() & 0x2, 0u);
  EXPECT_EQ(wcc::SplineViewerGetStyle(item(*p)->GetViewer()) & 0x2, 0);

  auto later = panel("", dir / "b.spl");
  EXPECT_EQ(wcc::SplineViewerGetBackgroundCount(item(*later)->GetViewer()), 2);
  DLG_ITEM_SPLINE::StartFolder().clear();
}

TEST_F(SplineItem, TheContextMenuShowsTheStateAndRunsThePickedCommand) {
  auto p = panel(" SnapToGrid 1\n ShowAxes 0\n", dir / "a.spl");
  ASSERT_NE(p->dialog, nullptr);
  wcc::WindowHandle viewer = item(*p)->GetViewer();
  int base = item(*p)->GetCommandBase();
  // Mode 2 is set before the menu opens, so Cycle is the checked entry below although the pick
  // then changes the mode to 1.
  ASSERT_TRUE(wcc::SplineViewerSetExtrapolation(viewer, false, 2));
  // A right-click on the viewer reaches the item through its window; the pick
  // is the right extrapolation's "Gradient".
  ui::headless::queuePopup(base + DLG_ITEM_SPLINE::kRightConstant + 1);
  ui::userContextMenu(viewer, 40, 50);
  EXPECT_EQ(ui::headless::lastPopupPoint().x, 40);
  EXPECT_EQ(ui::headless::lastPopupPoint().y, 50);
  EXPECT_EQ(wcc::SplineViewerGetExtrapolation(viewer, false), 1);
  EXPECT_TRUE(item(*p)->IsModified());

  const std::vector<ui::MenuEntry>& menu = ui::headless::lastPopup();
  std::vector<std::string> titles;
  for (const ui::MenuEntry& e : menu) titles.push_back(e.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"Save spline", "", "Left extrapolation", "Right extrapolation", "",
                                              "Change view", "", "Delete keypoint", "Edit params", "",
                                              "View preferences...", "Editor preferences..."}));
  EXPECT_EQ(menu[0].command, base);
  // Separators count as entries with empty text, so index 7 is "Delete keypoint", and the option
  // submenus sit at 5 and 8.
  EXPECT_FALSE(menu[7].enabled);  // no key point selected
  EXPECT_EQ(menu[7].command, base + 1);
  const auto& right = menu[3].submenu;
  ASSERT_EQ(right.size(), 3u);
  EXPECT_EQ(right[2].text, "Cycle");
  EXPECT_EQ(right[2].command, base + 7);
  EXPECT_TRUE(right[2].checked);  // the mode when the menu opened
  EXPECT_TRUE(menu[2].submenu[0].checked);
  // entry picks the top-level item, index the line in its submenu, and offset is added to the
  // command base. Axes is unchecked because of ShowAxes 0, and "Snap to grid" checked because of
  // SnapToGrid 1.
  struct Expected {
    std::size_t entry;
    std::size_t index;
    const char* text;
    int offset;
    bool checked;
  };
  const Expected options[] = {
      {5, 0, "Axes", 10, false},           {5, 1, "Graduation", 11, true},  {5, 2, "Numbers", 12, true},
      {5, 3, "Grid", 13, true},            {5, 4, "Extrapolations", 14, true},
      {8, 0, "Linear free", 8, false},     {8, 1, "Snap to grid", 9, true},
      {8, 2, "Fix 1st/last keypoints", 15, false}, {8, 3, "Fixed world", 16, false},
      {8, 4, "Clamp spline", 17, false},
  };
  for (const Expected& o : options) {
    const ui::MenuEntry& e = menu[o.entry].submenu.at(o.index);
    EXPECT_EQ(e.text, o.text);
    EXPECT_EQ(e.command, base + o.offset) << o.text;
    EXPECT_EQ(e.checked, o.checked) << o.text;
  }

  // From the keyboard it opens at the viewer's corner; a greyed entry is no pick.
  ui::headless::queuePopup(base + DLG_ITEM_SPLINE::kDeleteKey);
  // The same command from the toolbar beeps when no key is selected; an unchanged count shows that
  // the greyed entry did not run it.
  int beeps = ui::headless::beepCount();
  ui::userContextMenu(viewer, -1, -1);
  ui::Rect corner = ui::screenRect(viewer);
  EXPECT_EQ(ui::headless::lastPopupPoint().x, corner.left);
  EXPECT_EQ(ui::headless::lastPopupPoint().y, corner.top);
  EXPECT_EQ(ui::headless::beepCount(), beeps);

  // An option entry toggles its bit.
  ui::headless::queuePopup(base + 9);
  ui::userContextMenu(viewer, 1, 1);
  EXPECT_FALSE(wcc::SplineViewerGetStyle(viewer) & 0x40);
  // The Gradient pick left the curve modified, so closing asks.
  ui::headless::queueMessageBox(wcc::IDNO);
  p->window.reset();
}

// Only the listed a.spl starts checked. The two clicks flip rows 0 and 1, so Ok leaves b.spl as
// the one reference, and the open viewer shows one curve behind c.spl.
TEST_F(SplineItem, ThePreferencesListHasCheckBoxesForTheReferences) {
  DLG_ITEM_SPLINE::StartFolder() = dir.path();
  DLG_ITEM_SPLINE::References() = {dir / "a.spl"};
  auto p = panel("", dir / "c.spl");
  ASSERT_NE(p->dialog, nullptr);
  std::vector<bool> before;
  ui::headless::queueModal([&](ui::Widget dialog) {
    ui::Widget list = ui::findChild(dialog, gsf2::_GSF_SPLINE_VIEW_INFO::kList);
    EXPECT_TRUE(ui::flags(list) & ui::kCheckBoxes);
    for (int row = 0; row < ui::rowCount(list); ++row) before.push_back(ui::rowChecked(list, row));
    ui::userCheckRow(list, 0);  // a.spl off
    ui::userCheckRow(list, 1);  // b.spl on
    ui::userClick(ui::findChild(dialog, gsf2::_GSF_SPLINE_VIEW_INFO::kOk));
  });
  command(*p, DLG_ITEM_SPLINE::kViewPreferences);
  EXPECT_EQ(before, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(DLG_ITEM_SPLINE::References(), (std::vector<std::string>{dir / "b.spl"}));
  EXPECT_EQ(wcc::SplineViewerGetBackgroundCount(item(*p)->GetViewer()), 1);
  DLG_ITEM_SPLINE::StartFolder().clear();
}

}  // namespace
