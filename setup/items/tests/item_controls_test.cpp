/*
 * Sends spin, typing and mouse input to edit, check box and divider items on the headless user
 * interface, and checks their text, notices, stored values and positions. As a rule a Panel builds
 * the controls first, the variables are then added, and LoadValues fills the controls. Items are
 * fetched by their place in the dialog's text and cast without a check, so a change to a fixture's
 * order must be followed by the indexes and types used on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "setup/items/tests/panel.h"
#include "setup/format/gsf_file.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/section_io.h"
#include "setup/items/dialog_section.h"
#include "setup/items/edit_items.h"
#include "setup/items/static_items.h"
#include "setup/toolkit/window_helpers.h"

namespace {

using items_test::Panel;
namespace ui = platform::ui;

// Builds the notification of an up-down control by hand, with the step in pos. The sign runs
// against the value: -1 asks for one step up.
ui::Event delta(ui::Widget upDown, int d) {
  ui::Event e;
  e.type = ui::EventType::Notify;
  e.code = ui::Code::DeltaPos;
  e.source = upDown;
  e.pos = d;
  return e;
}

TEST(ItemControls, EditIntSpinStopsAtItsMaximum) {
  // From 10 the value is already at its maximum; from 9 one step reaches it. Both end on "10".
  for (int start : {10, 9}) {
    Panel p("EditInt Gear {\n Spin 0 10\n}\n");
    ASSERT_NE(p.dialog, nullptr) << p.out.joined();
    p.setup->EnsureInt("Gear", start);
    ASSERT_TRUE(p.dialog->LoadValues(&p.file, nullptr, -1));
    auto* item = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(p.dialog->GetItem(0));
    ui::Event e = delta(item->GetUpDown(), -1);
    // The event counts as handled even when the value has nowhere to go.
    EXPECT_TRUE(p.deliver(e));
    EXPECT_EQ(ui::text(item->GetEdit()), "10");
    // Starting at 10 nothing changes, so no notice is due; starting at 9 there is exactly one.
    EXPECT_EQ(p.notices.size(), start == 10 ? 0u : 1u);
  }
}

TEST(ItemControls, EditFloatSpinRoundsUpToOne) {
  Panel p("EditFloat F {\n Spin 0 1 0.1\n}\n");
  ASSERT_NE(p.dialog, nullptr);
  // A step of 0.1 from here would be 1.05, past the maximum of 1, so the field has to end on 1.
  p.setup->EnsureFloat("F", 0.95f);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  auto* item = static_cast<gsf2::DLG_ITEM_EDIT_FLOAT*>(p.dialog->GetItem(0));
  ui::Event e = delta(item->GetUpDown(0), -1);
  p.deliver(e);
  EXPECT_EQ(ui::text(item->GetEdit(0)), "1");
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_FLOAT_EQ(p.notices[0].value.real, 1.0f);
}

TEST(ItemControls, APasswordNeverReachesTheFile) {
  Panel p("EditText Secret {\n Password\n}\n");
  ASSERT_NE(p.dialog, nullptr);
  // The variable must exist, or the load would disable the edit.
  p.setup->EnsureText("Secret", "");
  p.dialog->LoadValues(&p.file, nullptr, -1);
  auto* item = static_cast<gsf2::DLG_ITEM_EDIT_TEXT*>(p.dialog->GetItem(0));
  ui::userType(item->GetEdit(), "hunter22");
  ASSERT_EQ(p.texts.size(), 1u);
  // The host still receives the typed text through the notice; only the file goes without it.
  EXPECT_EQ(p.texts[0], "hunter22");
  // Leaving the password out does not make the store fail.
  EXPECT_TRUE(p.dialog->StoreValues(&p.file));
  // Searches the whole written section, so the text may not turn up under any variable.
  EXPECT_EQ(writeSection(p.setup).find("hunter22"), std::string::npos);
}

TEST(ItemControls, ATriStateBoxStoresFalseAndAMissingVariableDisables) {
  Panel p("CheckBox On {\n TriState\n}\nEditInt Missing\n");
  ASSERT_NE(p.dialog, nullptr);
  p.setup->EnsureBool("On", 1);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // The box is found by its control id within the host window, not through its item.
  ui::Widget box = ui::findChild(p.host, 101);
  ui::setCheck(box, ui::kIndeterminate);
  p.dialog->StoreValues(&p.file);
  // Starts at 1, so the 0 below must have been read from the file.
  std::uint8_t on = 1;
  ASSERT_TRUE(p.file.GetBool("On", -1, &on));
  // The indeterminate state has no form of its own in the file and is stored as false.
  EXPECT_EQ(on, 0);
  auto* missing = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(p.dialog->GetItem(1));
  EXPECT_FALSE(ui::isEnabled(missing->GetEdit()));
  EXPECT_FALSE(ui::isEnabled(missing->GetLabelWindow()));
}

TEST(ItemControls, TheHeaderDragMovesTheControls) {
  Panel p("EditInt A {\n MinOffset 200\n}\nEditInt B\n");
  ASSERT_NE(p.dialog, nullptr);
  auto* a = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(p.dialog->GetItem(0));
  auto* b = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(p.dialog->GetItem(1));
  int left = p.dialog->GetLayout().left;
  // A starts further right than B because its MinOffset of 200 exceeds the column's width of 150.
  EXPECT_EQ(ui::rect(a->GetEdit()).left, left + 200);
  EXPECT_EQ(ui::rect(b->GetEdit()).left, left + 150);
  // 250 is more than A's minimum, so after the drag both items line up on the same column.
  p.dialog->HeaderDragEnded(0, 250);
  EXPECT_EQ(ui::rect(a->GetEdit()).left, left + 250);
  EXPECT_EQ(ui::rect(b->GetEdit()).left, left + 250);
}

TEST(ItemControls, TheMouseDragsTheHeadersDivider) {
  Panel p("EditInt A\nEditInt B\n");
  ASSERT_NE(p.dialog, nullptr);
  auto* a = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(p.dialog->GetItem(0));
  ui::Widget header = p.dialog->GetHeader();
  ui::Widget value = ui::findChild(header, 2);
  int left = p.dialog->GetLayout().left;
  // A press away from the divider starts nothing.
  ui::userMouse(header, ui::EventType::ButtonDown, 0, 100, 5);
  ui::userMouse(header, ui::EventType::MouseMove, 0, 200, 5);
  ui::userMouse(header, ui::EventType::ButtonUp, 0, 200, 5);
  // The press at 100 is too far from the divider at 150, so the later move and release change
  // nothing.
  EXPECT_EQ(p.dialog->GetColumnWidth(), 150);
  // On it, the title follows the mouse and the release moves the controls.
  ui::userMouse(header, ui::EventType::ButtonDown, 0, 152, 5);
  ui::userMouse(header, ui::EventType::MouseMove, 0, 220, 5);
  // The title sits 2 to the right of the column's edge: 220 + 2 = 222.
  EXPECT_EQ(ui::rect(value).left, 222);
  // While the button is down only the header changes; the edits wait for the release.
  EXPECT_EQ(ui::rect(a->GetEdit()).left, left + 150);
  ui::userMouse(header, ui::EventType::ButtonUp, 0, 250, 5);
  // The release position counts, not that of the last move, which was 220.
  EXPECT_EQ(p.dialog->GetColumnWidth(), 250);
  EXPECT_EQ(ui::rect(value).left, 252);
  EXPECT_EQ(ui::rect(a->GetEdit()).left, left + 250);
  // Past the left end it stops at nothing.
  ui::userMouse(header, ui::EventType::ButtonDown, 0, 248, 5);
  ui::userMouse(header, ui::EventType::ButtonUp, 0, -40, 5);
  // The release at -40 is held at 0, so the column's width never turns negative.
  EXPECT_EQ(p.dialog->GetColumnWidth(), 0);
}

TEST(ItemControls, ABoldDividerTakesTheSecondFont) {
  Panel p("Divider \"Engine\" {\n bold\n}\nDivider \"Body\" {\n noline\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* bold = p.item<gsf2::DLG_ITEM_DIVIDER>(0);
  auto* plain = p.item<gsf2::DLG_ITEM_DIVIDER>(1);
  EXPECT_EQ(ui::font(bold->GetTextWindow()), ui::FontRole::SmallCaption);
  // The control's height follows the text as measured in the larger role's font, so both must
  // change together.
  EXPECT_EQ(ui::rect(bold->GetTextWindow()).height(), ui::measureText(ui::FontRole::SmallCaption, "Engine").height);
  EXPECT_NE(bold->GetLineWindow(), 0u);
  EXPECT_EQ(ui::font(plain->GetTextWindow()), ui::FontRole::Ui);
  // "noline" leaves the handle at 0 since no line window is made.
  EXPECT_EQ(plain->GetLineWindow(), 0u);
}

}  // namespace
