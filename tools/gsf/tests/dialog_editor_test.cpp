// The editor of "gsf edit" on the headless back end: a user's edits give
// notices on its output, OK saves what changed, Cancel nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "platform/ui/headless.h"
#include "setup/items/choice_items.h"
#include "setup/items/dialog_section.h"
#include "setup/items/edit_items.h"
#include "setup/items/static_items.h"
#include "tools/gsf/dialog_editor.h"
#include "tools/gsf/settings.h"

namespace {

namespace ui = platform::ui;

// Gears and Secret have their values in this file, Mass gets its value from the included base.gsf,
// and the template brings in a dialog from parts.gsf. The dialog's items are therefore numbered
// Gears 0, Secret 1, Mass 2 and template 3, which is how the tests fetch them.
const char kCar[] =
    ".Header\nInclude \"./base.gsf:\"\n.End\n"
    ".Setup\nInt Gears = 5\nText Secret = \"\"\n.End\n"
    ".Dialog Car\nTitle \"Car\"\nEditInt Gears\nEditText Secret {\n Password\n}\nEditFloat Mass\n"
    "Template \"./parts.gsf:Extra\"\n.End\n";
const char kBase[] = ".Setup\nFloat Mass = 1000\nBool Turbo = 0\n.End\n";
// Shows Turbo but has no Setup section: the value is in base.gsf, so a change made through this
// dialog must be saved there and leave this file alone.
const char kParts[] = ".Dialog Extra\nCheckBox Turbo\n.End\n";

// Gives each test its own folder of files, a new setup system and a temporary stream for the
// editor's output. The editors are locals of the test bodies, so they are gone before TearDown
// releases the system they point to.
class DialogEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::headless::start());
    ui::headless::clearAnswers();
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {"/"};
    fs::System::MountDrives(roots);
    // The reader of ".Dialog" sections has to be registered before a test loads a file that has
    // one.
    gsf2::DIALOG_SECTION::Register();
    dir.write("car.gsf", kCar);
    dir.write("base.gsf", kBase);
    dir.write("parts.gsf", kParts);
    system = gsf_tool::MakeSystem(gsf_tool::Settings{});
    out = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out);
    // The setup system is released while the file system still exists; the member's own destructor
    // would run only after Destroy.
    system.reset();
    fs::System::Destroy();
  }
  std::string printed() {
    // A stream that was written must be flushed or repositioned before it is read, and the rewind
    // makes the result start at the first notice.
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    return text;
  }
  // Looks through the window's direct children only and returns 0 when no button has the caption.
  static ui::Widget button(ui::Widget window, const char* caption) {
    for (ui::Widget c : ui::children(window))
      if (ui::kindOf(c) == ui::Kind::Button && ui::text(c) == caption) return c;
    return 0;
  }

  TempDir dir;
  std::unique_ptr<gsf2::SYSTEM_ROOT> system;
  std::FILE* out = nullptr;
};

TEST_F(DialogEditor, OkSavesTheChangedFilesAndNoPassword) {
  gsf_tool::DIALOG_EDITOR editor(system.get(), out);
  ASSERT_TRUE(editor.Load((dir / "car.gsf").c_str(), nullptr));
  gsf2::DIALOG_SECTION* d = editor.Dialog();
  // The steps are queued before Run, since Run does not return until the window has ended; they
  // play the user while it is open.
  ui::headless::queueModal([&](ui::Widget window) {
    EXPECT_EQ(ui::text(window), "Car");
    auto* gears = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(d->GetItem(0));
    EXPECT_EQ(ui::text(gears->GetEdit()), "5");
    ui::userType(gears->GetEdit(), "7");
    ui::userType(static_cast<gsf2::DLG_ITEM_EDIT_TEXT*>(d->GetItem(1))->GetEdit(), "hunter22");
    auto* mass = static_cast<gsf2::DLG_ITEM_EDIT_FLOAT*>(d->GetItem(2));
    // Brought in by the include: marked so.
    EXPECT_EQ(ui::text(mass->GetLabelWindow()), "* Mass");
    ui::userType(mass->GetEdit(0), "1250.5");
    // The checkbox belongs to the dialog attached to the template item, not to the car's own
    // items, so it is reached through item 3.
    gsf2::DIALOG_SECTION* extra = d->GetItem(3)->AsTemplate()->GetAttached();
    ASSERT_NE(extra, nullptr);
    ui::userClick(static_cast<gsf2::DLG_ITEM_CHECK_BOX*>(extra->GetItem(0))->GetBox());
    ui::userClick(button(window, "OK"));
  });
  EXPECT_EQ(editor.Run(), 0);
  // Notices come in the order of the edits and the saves after them, car.gsf before the base.gsf
  // it includes. Turbo started at 0, so one click gives 1.
  EXPECT_EQ(printed(), "changed Gears int 7\nchanged Secret text (hidden)\nchanged Mass float 1250.5\n"
                       "changed Turbo bool 1\nsaved " + (dir / "car.gsf") + "\nsaved " + (dir / "base.gsf") + "\n");
  std::string car = dir.read("car.gsf");
  // A saved file is laid out anew, with padded columns and "\r\n" line ends, so the search is for
  // the written form and not for the "Int Gears = 5" style of the input.
  EXPECT_NE(car.find("Int   Gears       = 7\r\n"), std::string::npos) << car;
  // The typed password must not be readable in the saved file either, just as its notice hides it.
  EXPECT_EQ(car.find("hunter22"), std::string::npos);
  EXPECT_NE(car.find(".Dialog Car"), std::string::npos);
  std::string base = dir.read("base.gsf");
  EXPECT_NE(base.find("1250.5"), std::string::npos) << base;
  EXPECT_NE(base.find("Bool  Turbo      = 1\r\n"), std::string::npos) << base;
  EXPECT_EQ(dir.read("parts.gsf"), kParts);
}

TEST_F(DialogEditor, CancelSavesNothing) {
  gsf_tool::DIALOG_EDITOR editor(system.get(), out);
  // The section is called "Car": finding it as "car" shows that the case of a dialog's name does
  // not matter.
  ASSERT_TRUE(editor.Load((dir / "car.gsf").c_str(), "car"));
  ui::headless::queueModal([&](ui::Widget window) {
    ui::userType(static_cast<gsf2::DLG_ITEM_EDIT_INT*>(editor.Dialog()->GetItem(0))->GetEdit(), "9");
    ui::userClick(button(window, "Cancel"));
  });
  EXPECT_EQ(editor.Run(), 0);
  // The notice is printed as the edit is made, so it appears even though Cancel then drops the
  // value.
  EXPECT_EQ(printed(), "changed Gears int 9\ncancelled\n");
  EXPECT_EQ(dir.read("car.gsf"), kCar);
}

TEST_F(DialogEditor, OkWithoutAChangeSavesNothing) {
  gsf_tool::DIALOG_EDITOR editor(system.get(), out);
  ASSERT_TRUE(editor.Load((dir / "car.gsf").c_str(), nullptr));
  ui::headless::queueModal([&](ui::Widget window) { ui::userClick(button(window, "OK")); });
  EXPECT_EQ(editor.Run(), 0);
  EXPECT_EQ(printed(), "");
  // Equal text proves that the file was not written at all, because a save would have changed its
  // spacing and line ends even with the same values.
  EXPECT_EQ(dir.read("car.gsf"), kCar);
}

TEST_F(DialogEditor, ADialogTallerThanTheScreenScrolls) {
  std::string text = ".Setup\nInt Gears = 5\n.End\n.Dialog Long\n";
  // Eighty rows are meant to exceed the screen's height; they all edit the same variable, so one
  // Setup line is enough.
  for (int i = 0; i < 80; ++i) text += "EditInt Gears\n";
  dir.write("long.gsf", text + ".End\n");
  gsf_tool::DIALOG_EDITOR editor(system.get(), out);
  ASSERT_TRUE(editor.Load((dir / "long.gsf").c_str(), nullptr));
  ui::headless::queueModal([&](ui::Widget window) {
    EXPECT_LE(ui::rect(window).height(), ui::screenSize().height);
    ASSERT_TRUE(ui::scrollBarShown(window, ui::Bar::Vertical));
    ui::ScrollInfo bar;
    ASSERT_TRUE(ui::scrollInfo(window, ui::Bar::Vertical, bar));
    // A page is the visible height, so paging down moves the items up by exactly one windowful:
    // with a page of 600, an item at 10 goes to -590.
    EXPECT_EQ(bar.page, ui::clientRect(window).height());
    ui::Widget first = static_cast<gsf2::DLG_ITEM_EDIT_INT*>(editor.Dialog()->GetItem(0))->GetEdit();
    ui::Widget ok = button(window, "OK");
    // The buttons sit below the last item, past the window's bottom.
    EXPECT_GT(ui::rect(ok).bottom, ui::clientRect(window).height());
    int top = ui::rect(first).top;
    ui::userScroll(window, ui::Bar::Vertical, ui::kPageDown, 0);
    EXPECT_EQ(ui::rect(first).top, top - bar.page);
    ui::userScroll(window, ui::Bar::Vertical, ui::kBottom, 0);
    // At the end the buttons show in the window.
    EXPECT_LE(ui::rect(ok).bottom, ui::clientRect(window).height());
    ui::userScroll(window, ui::Bar::Vertical, ui::kTop, 0);
    EXPECT_EQ(ui::rect(first).top, top);
    ui::userWheel(window, -120);  // a notch towards the user scrolls down
    EXPECT_LT(ui::rect(first).top, top);
    // The window is still scrolled by the wheel here, and OK has to end it all the same.
    ui::userClick(ok);
  });
  EXPECT_EQ(editor.Run(), 0);
}

// Each file fails Load for its own reason: car.gsf has no dialog Truck, base.gsf has no dialog at
// all, none.gsf does not exist, pre.gsf uses the preprocessor, lost.gsf names a template file that
// is not there, and loop.gsf has a template that names its own dialog, which would nest without
// end.
TEST_F(DialogEditor, WhatCannotBeEditedIsRefusedBeforeAWindow) {
  dir.write("pre.gsf", "#define G 5\n.Setup\nInt Gears = G\n.End\n.Dialog\nEditInt Gears\n.End\n");
  dir.write("lost.gsf", ".Dialog\nTemplate \"./none.gsf:X\"\n.End\n");
  dir.write("loop.gsf", ".Dialog A\nTemplate \"./loop.gsf:A\"\n.End\n");
  struct Case {
    const char* file;
    const char* dialog;
  };
  for (const Case& c : {Case{"car.gsf", "Truck"}, Case{"base.gsf", nullptr}, Case{"none.gsf", nullptr},
                        Case{"pre.gsf", nullptr}, Case{"lost.gsf", nullptr}, Case{"loop.gsf", nullptr}}) {
    // A new system for each case keeps documents loaded by one from being found by the next.
    std::unique_ptr<gsf2::SYSTEM_ROOT> own = gsf_tool::MakeSystem(gsf_tool::Settings{});
    gsf_tool::DIALOG_EDITOR editor(own.get(), out);
    EXPECT_FALSE(editor.Load((dir / c.file).c_str(), c.dialog)) << c.file;
  }
}

TEST(FormatNotice, EveryTypeHasItsLine) {
  gsf2::DLG_ITEM_NOTIFY n;
  std::snprintf(n.variableName, sizeof n.variableName, "V");
  n.valueType = gsf2::VAR_TYPE_R3DV;
  n.value.floats[0] = 1;
  // The float nearest to 0.1 is not exactly 0.1; the line must show the short form and not digits
  // such as 0.100000001.
  n.value.floats[1] = 0.1f;
  n.value.floats[2] = -2;
  n.elementIndex = 2;
  EXPECT_EQ(gsf_tool::FormatNotice(n, false), "changed V[2] r3dv 1 0.1 -2");
  n.valueType = gsf2::VAR_TYPE_ARGB;
  n.value.argb = 0x80FF0001;
  // An index of -1 means the variable is no array element, so the "[2]" of the line before
  // disappears.
  n.elementIndex = -1;
  n.runTime = 1;
  EXPECT_EQ(gsf_tool::FormatNotice(n, false), "changed V argb 0x80FF0001 runtime");
  n.valueType = gsf2::VAR_TYPE_TEXT;
  n.text = "abc";
  n.runTime = 0;
  EXPECT_EQ(gsf_tool::FormatNotice(n, false), "changed V text \"abc\"");
  EXPECT_EQ(gsf_tool::FormatNotice(n, true), "changed V text (hidden)");
  // With type 0 there is no value to print, and the line ends in "button" although the text is
  // still set.
  n.valueType = 0;
  EXPECT_EQ(gsf_tool::FormatNotice(n, false), "changed V button");
}

}  // namespace
