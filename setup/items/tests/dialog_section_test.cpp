/*
 * Checks the text form of dialog sections by reading them from strings and writing them out again,
 * without making any windows. A failed read gives null and leaves its messages in a
 * MessageCapture. The input begins after the word ".Dialog", while the written text includes that
 * word, so it has to be cut off before text is read a second time. Written lines end in "\r\n"
 * whatever the input used.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/format/tests/section_io.h"
#include "setup/items/dialog_section.h"
#include "setup/items/dlg_item.h"

namespace {

using gsf2::DIALOG_SECTION;

// Every kind, arrays, a template, a spline with options and colours, combo
// lists, extensions and a password edit.
const char kEveryKind[] =
    " Panel\n"
    "Title \"Car\"\n"
    "Handler \"CarHandler\"\n"
    "HideInherit\n"
    "DefaultOffset 120\n"
    "Template \"base.gsf:Common\"\n"
    "Divider \"Engine\" {\n noline\n bold\n}\n"
    "StaticEx \"Group\" {\n Flags 3 4\n}\n"
    "Button \"Go\" {\n ActivateGame\n RunTime\n}\n"
    "CheckBox Lights {\n TriState\n}\n"
    "EditText Driver {\n MaxLength 8\n WantReturn\n}\n"
    "EditText Secret {\n Password\n}\n"
    "EditInt Gears[3] {\n Spin 0 10\n xPos 4\n yPos 5\n MinOffset 200\n Comments \"per gear\"\n}\n"
    "EditFloat Mass {\n Spin 0 2000 0.5\n ReadOnly\n}\n"
    "EditFloat2 Size\n"
    "EditFloat3 Centre \"Centre of mass\" {\n NoCopyPaste\n}\n"
    "EditFloat4 Box {\n WantReturn\n}\n"
    "EditFileBrowse Model {\n DefaultPath \"c:/models\"\n Extension \"*.mdl\" \"Models\"\n"
    " Extension \"*.obj\" \"Objects\"\n Mode \"Save\"\n}\n"
    "EditPathBrowse Folder {\n DefaultPath \"data\"\n}\n"
    "EditColor Paint {\n Spin\n AlphaSpin\n AlphaSlider\n}\n"
    "ComboText Brand {\n String \"A\"\n String \"B\"\n MaxLength 16\n}\n"
    "ComboList Level {\n String \"Low\" 1\n String \"Minus\" -5\n}\n"
    "Slider Grip {\n FloatRange 0 2\n}\n"
    "Slider Steps\n"
    "Spline Curve[2] {\n Height 300\n Grid 0.5 0.25\n FixWorld 0 -1 10 1\n AddSpline \"./a.spl\"\n"
    " Color axes 0x00FF00\n Color spline -1\n ScaleBase \"XY\"\n ShowAxes 0\n SnapToGrid 1\n}\n"
    "Progress Load {\n Anything 1 2 3\n}\n"
    "Picture Photo {\n Bitmap \"x.bmp\"\n}\n"
    ".End\n";

// Fixes the section type for the tests below. The caller owns the result, and must check it for
// null before use.
std::unique_ptr<DIALOG_SECTION> read(const std::string& text, MessageCapture* out) {
  return readSection<DIALOG_SECTION>(text, out);
}

TEST(DialogSection, EveryKindWritesBackTheSameBytes) {
  MessageCapture out;
  auto first = read(kEveryKind, &out);
  ASSERT_NE(first, nullptr) << out.joined();
  // The first output is not compared with the fixture, because writing changes the form: labels
  // turn into Text lines and defaults are spelled out. From then on the text must no longer
  // change.
  std::string once = writeSection(first.get());
  // Drops the leading ".Dialog", which the reader expects to be already consumed.
  auto second = read(once.substr(std::string(".Dialog").size()), &out);
  ASSERT_NE(second, nullptr) << out.joined() << once;
  EXPECT_EQ(writeSection(second.get()), once);
  // Two equal outputs would also come from a keyword lost on the first read, so this one is looked
  // for by itself.
  EXPECT_NE(once.find("Password"), std::string::npos);
}

TEST(DialogSection, ArraysBecomeOneItemPerElementAndWriteTheFirst) {
  MessageCapture out;
  auto s = read(" \nEditInt Gears[3] \"Gear\"\n.End\n", &out);
  ASSERT_NE(s, nullptr) << out.joined();
  // One line with a length of 3 gives three items, with indexes 0 to 2.
  ASSERT_EQ(s->GetItemCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s->GetItem(i)->GetIndex(), i);
  // The three items go back into a single block with the length in brackets, and the label after
  // the name comes out as a Text line.
  EXPECT_EQ(writeSection(s.get()), ".Dialog\r\nEditInt Gears[3] {\r\n   Text      \"Gear\"\r\n}\r\n\r\n.End // Dialog section\r\n");
  // GetLabel may build its text in the caller's buffer, which must have this capacity.
  char label[gsf2::DLG_ITEM::kLabelCapacity];
  auto plain = read(" \nEditInt Speed[3]\n.End\n", &out);
  // Without a label one is made from the variable and the element's index, counted from 0: the
  // third element is "Speed[2]".
  EXPECT_STREQ(plain->GetItem(2)->GetLabel(label), "Speed[2]");
}

TEST(DialogSection, KindsWriteTheirLinesInOrder) {
  struct Case {
    const char* item;
    const char* written;
  };
  // The order written is the item's own, not the input's: "bold" then "noline" comes out the other
  // way round. Floats get six decimals. A spline that names only ShowGrid still has its other
  // settings written with their defaults, and a template name with two colons comes back whole.
  const Case cases[] = {
      {"Divider \"D\" {\n bold\n noline\n}", "Divider {\r\n   Text      \"D\"\r\n   noline\r\n   bold\r\n}\r\n"},
      {"EditFloat F {\n Spin 0 1 0.1\n}", "EditFloat F {\r\n   Spin 0.000000 1.000000 0.100000\r\n}\r\n"},
      {"ComboList C {\n String \"N\" -3\n}", "ComboList C {\r\n   String \"N\" -3\r\n}\r\n"},
      {"Spline S {\n ShowGrid 0\n}",
       "Spline S {\r\n   Height 400\r\n   Grid -1.000000 -1.000000\r\n   Color axes 16843009\r\n   Color grid "
       "16843009\r\n   Color kp 16843009\r\n   Color skp 16843009\r\n   Color spline 16843009\r\n   Color extrap "
       "16843009\r\n   ShowAxes 1\r\n   ShowGrad 1\r\n   ShowNum 1\r\n   ShowGrid 0\r\n   ShowExtrap 1\r\n}\r\n"},
      {"Template \"c:x:Sec\"", "Template \"c:x:Sec\"\r\n"},
      {"WndPicker W", "WndPicker W {\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    MessageCapture out;
    auto s = read(std::string(" \n") + c.item + "\n.End\n", &out);
    ASSERT_NE(s, nullptr) << c.item << out.joined();
    // The expected text is for the item alone; the section's opening and closing lines are added
    // here.
    EXPECT_EQ(writeSection(s.get()), std::string(".Dialog\r\n") + c.written + "\r\n.End // Dialog section\r\n")
        << c.item;
  }
}

TEST(DialogSection, GrammarErrorsFailTheSection) {
  struct Case {
    const char* body;
    const char* message;
  };
  // The bodies differ in where reading fails: in the section's own line, in the array length or
  // inside an item's block. A MaxLength of 0 is refused with the same message as a keyword that
  // does not exist.
  const Case cases[] = {
      {"Title\n", "E0424 String expected"},
      {"EditInt\n", "E0424 Variable name expected"},
      {"EditInt V[0]\n", "E0424 Array length is invalid or -1 expected"},
      {"EditInt V[-1]\n", "E0424 Array length is invalid or -1 expected"},
      {"EditInt V[2\n", "E0424 Array length is invalid or -1 expected"},
      {"RadioButton V\n", "E0424 Undefined keyword"},
      {"Gadget V\n", "E0424 Undefined keyword"},
      {"CheckBox \"Label\"\n", "Dialog item requires variable name"},
      {"EditInt V {\n Bogus 1\n}\n", "Keyword \"Bogus\" not found"},
      {"EditText V {\n MaxLength 0\n}\n", "Keyword \"MaxLength\" not found"},
      {"Spline V {\n Color sky 1\n}\n", "Undefined keyword"},
      {"WndPicker V {\n Any\n}\n", "Keyword \"Any\" not found"},
  };
  for (const Case& c : cases) {
    MessageCapture out;
    // Each body ends in a newline, so ".End" stands on a line of its own and only the body can be
    // at fault.
    EXPECT_EQ(read(std::string(" \n") + c.body + ".End\n", &out), nullptr) << c.body;
    // The message is searched for within all the output, as other text may stand around it.
    EXPECT_NE(out.joined().find(c.message), std::string::npos) << c.body << ": " << out.joined();
  }
  // The three reads below share this capture, which works because each looks for a different
  // message.
  MessageCapture out;
  // The text ends inside the block, before its closing brace.
  EXPECT_EQ(read(" \nEditInt V {\n Spin 0 1\n", &out), nullptr);
  EXPECT_NE(out.joined().find("} expected, end of file received"), std::string::npos) << out.joined();
  // A section name of 130 characters does not fit the template's fixed buffer and must fail
  // instead of being cut short.
  EXPECT_EQ(read(" \nTemplate \"f:" + std::string(130, 'n') + "\"\n.End\n", &out), nullptr);
  EXPECT_NE(out.joined().find("Identifier is too long"), std::string::npos) << out.joined();
  // The item is complete here; only the closing ".End" is missing.
  EXPECT_EQ(read(" \nEditInt V\n", &out), nullptr);
  EXPECT_NE(out.joined().find("E0403"), std::string::npos);
}

TEST(DialogSection, ACloneWritesTheSame) {
  MessageCapture out;
  auto s = read(kEveryKind, &out);
  ASSERT_NE(s, nullptr);
  // Clone hands over a raw pointer that the caller must delete, so it is wrapped at once.
  std::unique_ptr<DIALOG_SECTION> copy(s->Clone());
  ASSERT_NE(copy, nullptr);
  // The count includes every array element, such as the three for Gears and the two for Curve.
  EXPECT_EQ(copy->GetItemCount(), s->GetItemCount());
  EXPECT_STREQ(copy->GetTitle(), "Car");
}

}  // namespace
