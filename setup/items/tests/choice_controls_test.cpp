/*
 * Drives the combo, slider, colour and browse items on the headless user interface. A Panel is
 * built from the text of a dialog section, variables are added to its setup section, and
 * LoadValues brings them into the controls; the ui::user calls then act as the user. Results are
 * read from the controls, from the notices and texts the panel collects, and from the file after
 * StoreValues. Variables must be added before LoadValues, since an item that finds none is
 * disabled.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/headless.h"
#include "setup/items/choice_items.h"
#include "setup/items/edit_items.h"
#include "setup/items/tests/panel.h"
#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/controls.h"

namespace {

namespace ui = platform::ui;
using items_test::Panel;

TEST(ChoiceControls, AComboListSelectsByDataValue) {
  Panel p("ComboList Level {\n String \"Low\" 1\n String \"High\" 5\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_COMBO_LIST>(0);
  p.setup->EnsureInt("Level", 5);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // The variable holds the number given after a string, not a row: 5 belongs to "High", the second
  // string, hence row 1.
  EXPECT_EQ(wcc::ComboGetCurSel(item->GetCombo()), 1);

  p.setup->SetInt("Level", 3, -1);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // No string carries 3, so nothing is selected; the list does not fall back to a near value.
  EXPECT_EQ(wcc::ComboGetCurSel(item->GetCombo()), -1);
  p.dialog->StoreValues(&p.file);
  // Starts at a value the store does not write, so the 0 below must have come from the file.
  std::int32_t level = -1;
  ASSERT_TRUE(p.file.GetInt("Level", -1, &level, 0));
  // With no row selected the store writes 0, and the 3 that was loaded is gone.
  EXPECT_EQ(level, 0);
  // Loading and storing are not user changes, so the host has heard nothing so far.
  EXPECT_TRUE(p.notices.empty());

  ui::userSelect(item->GetCombo(), 0);
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(p.notices[0].valueType, gsf2::VAR_TYPE_INT);
  // Row 0 is "Low"; the notice carries its value 1, not the row number.
  EXPECT_EQ(p.notices[0].value.integer, 1);
}

TEST(ChoiceControls, AComboTextTellsAndStoresItsText) {
  Panel p("ComboText Name {\n String \"one\"\n String \"two\"\n MaxLength 8\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_COMBO_TEXT>(0);
  p.setup->EnsureText("Name", "three");
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // The text is not one of the listed strings and is shown all the same, as this combo takes free
  // text.
  EXPECT_EQ(ui::text(item->GetCombo()), "three");
  EXPECT_TRUE(p.notices.empty());
  ui::userSelect(item->GetCombo(), 1);
  ui::userType(item->GetCombo(), "a very long name");
  // One notice for the selection and one for the typing.
  ASSERT_EQ(p.texts.size(), 2u);
  EXPECT_EQ(p.texts[0], "two");
  // MaxLength 8 leaves room for seven characters beside the closing zero, so "a very long name" is
  // cut after the second space.
  EXPECT_EQ(p.texts[1], "a very ");
  p.dialog->StoreValues(&p.file);
  const char* name = nullptr;
  ASSERT_TRUE(p.file.GetText("Name", -1, &name));
  EXPECT_STREQ(name, "a very ");
}

TEST(ChoiceControls, AFloatSliderMapsTheTrackBarOntoItsRange) {
  Panel p("Slider Grip {\n FloatRange 0 2\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_SLIDER>(0);
  p.setup->EnsureFloat("Grip", 1.5f);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // The track bar of a float slider works in hundredths of the range: 1.5 of 0 to 2 is position
  // 75.
  EXPECT_EQ(ui::pos(item->GetTrackBar()), 75);
  // The load sets both the edit and the track bar, and neither may pass for a user change.
  EXPECT_TRUE(p.notices.empty());

  ui::userSlide(item->GetTrackBar(), 25);
  EXPECT_EQ(ui::text(item->GetEdit()), "0.5");
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(p.notices[0].valueType, gsf2::VAR_TYPE_FLOAT);
  EXPECT_FLOAT_EQ(p.notices[0].value.real, 0.5f);

  ui::userType(item->GetEdit(), "1");
  // The mapping also runs the other way: 1 is the middle of 0 to 2, so the bar goes to 50.
  EXPECT_EQ(ui::pos(item->GetTrackBar()), 50);
  // Moving the bar from the edit must not raise a notice of its own; the count grows by one, not
  // two.
  EXPECT_EQ(p.notices.size(), 2u);
  p.dialog->StoreValues(&p.file);
  float grip = 0;
  ASSERT_TRUE(p.file.GetFloat("Grip", -1, &grip, 0));
  EXPECT_FLOAT_EQ(grip, 1.0f);
}

TEST(ChoiceControls, ASliderOverAnEmptyRangeStaysAtItsEnd) {
  struct Case {
    const char* block;
    const char* shown;
  };
  // In the second case the track bar keeps its 10 to 10 from IntRange while the text follows
  // FloatRange. The bar's span is zero, so a position cannot be scaled by it, and the low end 0.25
  // is shown.
  for (const Case& c : {Case{"IntRange 10 10", "10"}, Case{"IntRange 10 10\n FloatRange 0.25 2", "0.25"}}) {
    Panel p(std::string("Slider V {\n ") + c.block + "\n}\n");
    ASSERT_NE(p.dialog, nullptr) << p.out.joined();
    auto* item = p.item<gsf2::DLG_ITEM_SLIDER>(0);
    // Below, on and above the only position there is; the bar has to come back to 10 each time.
    for (int to : {0, 10, 90}) {
      ui::userSlide(item->GetTrackBar(), to);
      EXPECT_EQ(ui::pos(item->GetTrackBar()), 10) << c.block;
      EXPECT_EQ(ui::text(item->GetEdit()), c.shown) << c.block;
    }
  }
}

TEST(ChoiceControls, AnIntegerSliderShowsThePosition) {
  Panel p("Slider Count {\n IntRange -5 5\n ReadOnly\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_SLIDER>(0);
  // ReadOnly already holds before any value is loaded.
  EXPECT_FALSE(ui::isEnabled(item->GetTrackBar()));
  p.setup->EnsureInt("Count", -3);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  EXPECT_EQ(ui::text(item->GetEdit()), "-3");
  // With an integer range the positions are the values themselves, negative ones included, with no
  // scaling to hundredths.
  EXPECT_EQ(ui::pos(item->GetTrackBar()), -3);
  // Finding the variable must not enable a read-only field again.
  EXPECT_FALSE(ui::isEnabled(item->GetEdit()));
}

TEST(ChoiceControls, AColourShowsItsComponentsAndStoresWithoutAlpha) {
  // AlphaSpin decides both whether there is an alpha edit and what the top byte is on a store, so
  // both forms are run.
  for (bool alpha : {true, false}) {
    Panel p(std::string("EditColor Tint {\n Spin\n") + (alpha ? " AlphaSpin\n" : "") + "}\n");
    ASSERT_NE(p.dialog, nullptr) << p.out.joined();
    auto* item = p.item<gsf2::DLG_ITEM_EDIT_COLOR>(0);
    // Split into bytes this is alpha 0x80 = 128, red 0xFF = 255, green 0x80 = 128 and blue 0.
    p.setup->EnsureARGB("Tint", 0x80FF8000u);
    p.dialog->LoadValues(&p.file, nullptr, -1);
    using C = gsf2::DLG_ITEM_EDIT_COLOR;
    EXPECT_EQ(ui::text(item->GetEdit(C::kRed)), "255");
    EXPECT_EQ(ui::text(item->GetEdit(C::kGreen)), "128");
    EXPECT_EQ(ui::text(item->GetEdit(C::kBlue)), "0");
    // Without AlphaSpin the alpha edit is not created and its handle is 0.
    EXPECT_EQ(item->GetEdit(C::kAlpha) != 0, alpha);
    if (alpha) {
      EXPECT_EQ(ui::text(item->GetEdit(C::kAlpha)), "128");
    }
    wcc::COLORREF swatch = 0;
    ASSERT_TRUE(wcc::ColorRectGetColor(item->GetSwatch(), &swatch));
    EXPECT_EQ(swatch, wcc::rgb(255, 128, 0));
    EXPECT_TRUE(p.notices.empty());
    p.dialog->StoreValues(&p.file);
    std::uint32_t tint = 0;
    ASSERT_TRUE(p.file.GetARGB("Tint", -1, &tint, 0));
    // With no alpha edit the top byte is stored as 0, so the loaded 0x80 does not come back.
    EXPECT_EQ(tint, alpha ? 0x80FF8000u : 0x00FF8000u);

    // The lower arrow of blue stays at 0; the upper arrow of green steps once.
    ui::userSpin(item->GetUpDown(C::kBlue), -1);
    EXPECT_EQ(ui::text(item->GetEdit(C::kBlue)), "0");
    ui::userSpin(item->GetUpDown(C::kGreen), 1);
    EXPECT_EQ(ui::text(item->GetEdit(C::kGreen)), "129");
    ASSERT_FALSE(p.notices.empty());
    // Green 129 is 0x81, which makes 0xFF8100. The mask drops the alpha byte, as it may differ
    // between the two runs.
    EXPECT_EQ(p.notices.back().value.argb & 0xFFFFFFu, 0xFF8100u);
  }
}

TEST(ChoiceControls, TheColourDialogGivesOneNotice) {
  Panel p("EditColor Tint\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_EDIT_COLOR>(0);
  p.setup->EnsureARGB("Tint", 0x00102030u);
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // The answer has to be queued before the click, because the click opens the dialog and takes it
  // at once.
  ui::headless::queueColour(true, ui::Colour{1, 2, 3});
  ui::userClick(item->GetButton());
  // Zero shows that the dialog was really opened and used up the answer.
  EXPECT_EQ(ui::headless::pendingAnswers(), 0);
  // All three components change, yet the host is told once, with the finished colour.
  ASSERT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(p.notices[0].valueType, gsf2::VAR_TYPE_ARGB);
  EXPECT_EQ(p.notices[0].value.argb, 0x010203u);
  wcc::COLORREF swatch = 0;
  wcc::ColorRectGetColor(item->GetSwatch(), &swatch);
  EXPECT_EQ(swatch, wcc::rgb(1, 2, 3));

  // A cancelled dialog: its colour must be ignored, so the notice count stays at 1 and red stays
  // at 1.
  ui::headless::queueColour(false, ui::Colour{9, 9, 9});
  ui::userClick(item->GetButton());
  EXPECT_EQ(p.notices.size(), 1u);
  EXPECT_EQ(ui::text(item->GetEdit(gsf2::DLG_ITEM_EDIT_COLOR::kRed)), "1");
}

TEST(ChoiceControls, ASaveBrowseAsksBeforeOverwriting) {
  Panel p("EditFileBrowse Out {\n Extension \"*.spl\" \"Splines\"\n Mode \"Save\"\n DefaultPath \"/tmp\"\n}\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_EDIT_FILE_BROWSE>(0);
  p.setup->EnsureText("Out", "a.spl");
  p.dialog->LoadValues(&p.file, nullptr, -1);
  EXPECT_EQ(ui::text(item->GetEdit()), "a.spl");
  EXPECT_TRUE(p.notices.empty());
  ui::headless::queueFile({"/tmp/b.spl"}, 1);
  ui::userClick(item->GetButton());
  // What the item asked of the dialog: Mode "Save" turns on both the save form and the overwrite
  // question.
  const ui::FileRequest& asked = ui::headless::lastFileRequest();
  EXPECT_TRUE(asked.save);
  EXPECT_TRUE(asked.confirmOverwrite);
  // The folder comes from DefaultPath, though the field itself already holds a name.
  EXPECT_EQ(asked.folder, "/tmp");
  // The item has no label of its own, so the variable's name serves as the title.
  EXPECT_EQ(asked.title, "Out");
  ASSERT_EQ(asked.filters.size(), 1u);
  // The block gives the pattern first and the description second; the filter's name joins them the
  // other way round.
  EXPECT_EQ(asked.filters[0].name, "Splines (*.spl)");
  EXPECT_EQ(ui::text(item->GetEdit()), "/tmp/b.spl");
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0], "/tmp/b.spl");
  p.dialog->StoreValues(&p.file);
  const char* out = nullptr;
  ASSERT_TRUE(p.file.GetText("Out", -1, &out));
  EXPECT_STREQ(out, "/tmp/b.spl");
}

TEST(ChoiceControls, AChosenFolderIsWrittenAsTheDefaultPath) {
  Panel p("EditPathBrowse Dir\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  auto* item = p.item<gsf2::DLG_ITEM_EDIT_PATH_BROWSE>(0);
  p.setup->EnsureText("Dir", "/old");
  p.dialog->LoadValues(&p.file, nullptr, -1);
  // A folder field has no updating flag: its load tells the host.
  EXPECT_EQ(p.texts, std::vector<std::string>{"/old"});
  ui::headless::queueFolder(true, "/srv/data");
  ui::userClick(item->GetButton());
  EXPECT_EQ(ui::text(item->GetEdit()), "/srv/data");
  // The choice changes the item's default path as well as the shown text.
  EXPECT_STREQ(item->GetDefaultPath(), "/srv/data");
  // The default path is part of the dialog's own text, so writing the section after a choice gives
  // a different file than before.
  EXPECT_NE(writeSection(p.dialog.get()).find("DefaultPath \"/srv/data\""), std::string::npos);
}

TEST(ChoiceControls, MissingVariablesDisableTheControls) {
  // No variable is added to the setup section, so the lookup of all four items fails on load.
  Panel p("Slider A\nEditColor B\nComboList C {\n String \"x\" 1\n}\nEditFileBrowse D\n");
  ASSERT_NE(p.dialog, nullptr) << p.out.joined();
  p.dialog->LoadValues(&p.file, nullptr, -1);
  EXPECT_FALSE(ui::isEnabled(p.item<gsf2::DLG_ITEM_SLIDER>(0)->GetTrackBar()));
  EXPECT_FALSE(ui::isEnabled(p.item<gsf2::DLG_ITEM_EDIT_COLOR>(1)->GetButton()));
  EXPECT_FALSE(ui::isEnabled(p.item<gsf2::DLG_ITEM_COMBO_LIST>(2)->GetCombo()));
  EXPECT_FALSE(ui::isEnabled(p.item<gsf2::DLG_ITEM_EDIT_FILE_BROWSE>(3)->GetButton()));
  // The label is disabled along with its controls.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(ui::isEnabled(p.dialog->GetItem(i)->GetLabelWindow())) << i;
}

}  // namespace
