/*
 * Checks the toolkit's calculations and text handling with no GTK window: unit rounding, sorting,
 * file filters and selections, number text, message box slots and view mapping. Most tests call
 * the functions directly; the number and view tests first start the headless back end and create a
 * dialog with a child control. Tests do not build on each other, and gtest makes a new fixture,
 * with a new mapping, for each view test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <random>
#include <string>

#include "platform/ui/headless.h"
#include "setup/toolkit/dialog_units.h"
#include "setup/toolkit/file_filter.h"
#include "setup/toolkit/list_sort.h"
#include "setup/toolkit/message_box_ex.h"
#include "setup/toolkit/view_mapping.h"
#include "setup/toolkit/window_helpers.h"

namespace {

using namespace wcc;

TEST(DialogUnits, TableRoundsAsMulDiv) {
  // The result is rounded to nearest with halves away from zero: 1*6/4 = 1.5 gives 2 and -1.5
  // gives -2, while 5*13/8 = 8.125 gives 8. A zero divisor answers -1.
  struct Case {
    int a, b, c, want;
  } cases[] = {{10, 6, 4, 15}, {1, 6, 4, 2}, {3, 13, 8, 5}, {-1, 6, 4, -2}, {5, 13, 8, 8}, {0, 7, 4, 0}, {7, 7, 0, -1}};
  for (const Case& c : cases) EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  // Horizontal values scale by 6/4 and vertical ones by 13/8: 7 becomes 10.5, rounded to 11,
  // across, but 11.375, also 11, down; 57 becomes 85.5 and so 86.
  RECT px = MapDialogRect(DIALOG_BASE{6, 13}, RECT{7, 7, 57, 21});
  EXPECT_EQ(px, (RECT{11, 11, 86, 34}));
}

TEST(Comparators, EveryKindEqualAndExtremes) {
  // The integer extremes are there because comparing by subtraction would overflow on them. 9.5
  // against 10 would come out the other way round as text.
  struct Case {
    const char *a, *b;
    int kind;
    int sign;
  } cases[] = {
      {"b", "A", kSortTextNoCase, 1},  {"abc", "ABC", kSortTextNoCase, 0}, {"b", "A", kSortText, 1},
      {"x", "x", kSortText, 0},         {"a", "b", kSortText, -1},          {"5", "5", kSortInteger, 0},
      {"-2147483648", "2147483647", kSortInteger, -1}, {"2147483647", "-2147483648", kSortInteger, 1},
      {"9.5", "10", kSortReal, -1},     {"10", "9.5", kSortReal, 1},        {"2.5", "2.5", kSortReal, 0},
  };
  for (const Case& c : cases) {
    int r = CompareCells(c.a, c.b, c.kind, true);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1. Descending order must
    // flip it and leave equal cells at 0.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b << " kind " << c.kind;
    int d = CompareCells(c.a, c.b, c.kind, false);
    EXPECT_EQ((d > 0) - (d < 0), -c.sign);
  }
  EXPECT_EQ(CompareCells("1", "2", 4, true), 0);
}

// With 3 as the moved row and true, row 2 sorts after 3 while 1 stays before 2, so 3 goes up one
// place. With false, 3 sorts after 4 and goes down.
TEST(Comparators, MoveSwapsTheNeighbours) {
  EXPECT_GT(ListViewMoveCompare(2, 3, 3, true), 0);
  EXPECT_LT(ListViewMoveCompare(3, 2, 3, true), 0);
  EXPECT_LT(ListViewMoveCompare(1, 2, 3, true), 0);
  EXPECT_GT(ListViewMoveCompare(3, 4, 3, false), 0);
}

TEST(FileFilter, BytesAndGrowth) {
  FILE_FILTER f;
  ASSERT_TRUE(f.Add("*.txt", "Text"));
  // An entry is the description with the pattern in brackets, a NUL, the pattern, and a NUL. The
  // literal adds one more NUL, which Length leaves out: 19 of its 20 bytes.
  const char want[] = "Text (*.txt)\0*.txt\0";
  ASSERT_EQ(f.Length(), static_cast<int>(sizeof want - 1));
  EXPECT_EQ(std::memcmp(f.Text(), want, sizeof want), 0);
  EXPECT_EQ(f.Text()[f.Length()], '\0');
  EXPECT_EQ(f.Capacity(), 4096);
  // Each of these entries takes 60 + 2 + 60 + 1 + 1 + 60 + 1 = 185 bytes, below the 256-byte entry
  // limit, so about 22 of them fill the first 4096 bytes and force the buffer to grow.
  std::string pattern(60, 'p'), description(60, 'd');
  int added = 1;
  while (f.Capacity() == 4096) {
    ASSERT_TRUE(f.Add(pattern.c_str(), description.c_str()));
    ++added;
  }
  EXPECT_EQ(f.Capacity(), 8192);
  EXPECT_EQ(std::memcmp(f.Text(), want, sizeof want - 1), 0);
  EXPECT_EQ(f.Text()[f.Length()], '\0');
  // The last entry's NUL and the one after it form the double NUL that ends the list; growing must
  // keep both.
  EXPECT_EQ(f.Text()[f.Length() - 1], '\0');
  EXPECT_EQ(static_cast<int>(SplitFilter(f.Text()).size()), added);
  EXPECT_FALSE(f.Add(nullptr, "x"));
  EXPECT_FALSE(f.Add("*.x", nullptr));
  // Longer than the 256-byte entry: refused whole, the text unchanged.
  int before = f.Length();
  // The pattern is stored twice, so 200 characters need 409 bytes with the description.
  EXPECT_FALSE(f.Add(std::string(200, 'q').c_str(), "long"));
  EXPECT_EQ(f.Length(), before);
}

TEST(FileFilter, SplitsPairsIntoPatterns) {
  FILE_FILTER f;
  f.Add("*.spl;*.BSPL", "Splines");
  auto pairs = SplitFilter(f.Text());
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].name, "Splines (*.spl;*.BSPL)");
  EXPECT_TRUE(platform::ui::patternsMatch(pairs[0].patterns, "track.bspl"));
  EXPECT_TRUE(platform::ui::patternsMatch(pairs[0].patterns, "TRACK.SPL"));
  EXPECT_FALSE(platform::ui::patternsMatch(pairs[0].patterns, "track.txt"));
}

// The folder comes first and is joined to each name by a slash; a lone string is already a full
// path. The cursor turns null with the last file, and a further call then answers false.
TEST(SelectedFiles, FolderThenNamesOrOnePath) {
  const char multi[] = "/data\0a.txt\0b.txt\0";
  char out[260];
  const char* cursor = nullptr;
  ASSERT_TRUE(FirstSelectedFile(out, multi, &cursor));
  EXPECT_STREQ(out, "/data/a.txt");
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(NextSelectedFile(out, multi, &cursor));
  EXPECT_STREQ(out, "/data/b.txt");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(NextSelectedFile(out, multi, &cursor));
  const char single[] = "/data/c.txt\0";
  ASSERT_TRUE(FirstSelectedFile(out, single, &cursor));
  EXPECT_STREQ(out, "/data/c.txt");
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(FirstSelectedFile(nullptr, single, &cursor));
  EXPECT_FALSE(FirstSelectedFile(out, nullptr, &cursor));
}

TEST(NumberText, FloatsSurviveTextUnderACommaLocale) {
  ASSERT_TRUE(platform::ui::headless::start());
  platform::ui::CreateSpec spec;
  spec.kind = platform::ui::Kind::Dialog;
  WindowHandle dialog = platform::ui::create(spec);
  spec.kind = platform::ui::Kind::Edit;
  spec.parent = dialog;
  WindowHandle edit = platform::ui::create(spec);
  // setlocale may reuse the storage behind its result, so the name is copied before the next call
  // changes the locale.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  // A fixed seed gives the same values on every run. Random bit patterns reach tiny and huge
  // floats alike; infinities and NaN are skipped, as NaN does not even equal itself.
  std::mt19937 gen(7);
  std::uniform_int_distribution<std::uint32_t> bits;
  for (int i = 0; i < 2000; ++i) {
    std::uint32_t b = bits(gen);
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (!std::isfinite(f)) continue;
    ASSERT_TRUE(SetWindowFloat(edit, f));
    // Compared exactly, so the text must carry enough digits to restore the same float and must be
    // written and read with the same decimal sign.
    ASSERT_EQ(GetWindowFloat(edit), f) << platform::ui::text(edit);
  }
  // The locale belongs to the whole process, so it is put back before other code parses numbers.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no comma-decimal locale installed; checked in the C locale";
  EXPECT_EQ(ParseIntegerText("  42xyz"), 42);
  // A number too big for an int stops at INT_MAX and does not wrap.
  EXPECT_EQ(ParseIntegerText("99999999999"), INT_MAX);
  EXPECT_EQ(ParseFloatText("+1.5e3"), 1500.0f);
  EXPECT_EQ(ParseFloatText("junk"), 0.0f);
  platform::ui::destroy(dialog);
}

TEST(MessageBoxEx, SlotsCountAndRefuse) {
  MESSAGE_BOX_EX box;
  box.Reset(MESSAGE_BOX_EX::kDefaultCustom0 << 1);
  EXPECT_TRUE(box.SetButton(1, "Keep"));
  EXPECT_TRUE(box.SetButton(1, "Keep again"));
  // Setting a slot again replaces its label and is not counted twice; clearing it twice further
  // down must not take the count below zero.
  EXPECT_EQ(box.buttonCount, 1);
  EXPECT_FALSE(box.SetButton(5, "x"));
  EXPECT_FALSE(box.SetCheck(-1, "x"));
  EXPECT_TRUE(box.SetCheck(0, "Remember"));
  EXPECT_EQ(box.checkCount, 1);
  EXPECT_TRUE(box.SetButton(1, nullptr));
  EXPECT_TRUE(box.SetButton(1, nullptr));
  EXPECT_EQ(box.buttonCount, 0);
  box.SetTimeout(-3.0f);
  EXPECT_EQ(box.timeout, 0.0f);
  std::string long_text(400, 'x');
  box.SetTitle(long_text.c_str());
  EXPECT_EQ(std::strlen(box.title), 255u);
  box.SetButton(2, "Two");
  box.flags = MESSAGE_BOX_EX::kDefaultCustom0 << 2;
  EXPECT_EQ(box.DefaultId(0), MessageBoxExButtonId(2));
  // With both defaults flagged, No wins over the custom button.
  box.flags |= MESSAGE_BOX_EX::kDefaultNo;
  EXPECT_EQ(box.DefaultId(0), IDNO);
  box.Clear();
  EXPECT_EQ(box.checkCount, 0);
  EXPECT_NE(box.flags, 0u);
}

// The canvas takes over the dialog's rectangle because the same spec is reused, so both are 200 by
// 200. The numbers expected in the tests below rest on that size.
class ViewMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::headless::start());
    platform::ui::CreateSpec spec;
    spec.kind = platform::ui::Kind::Dialog;
    spec.rect = platform::ui::Rect{0, 0, 200, 200};
    dialog_ = platform::ui::create(spec);
    spec.kind = platform::ui::Kind::Canvas;
    spec.parent = dialog_;
    window_ = platform::ui::create(spec);
    ViewInit(window_, &m_, VIEW_MAPPING::kFloat);
  }
  void TearDown() override { platform::ui::destroy(dialog_); }
  WindowHandle dialog_ = 0, window_ = 0;
  VIEW_MAPPING m_;
};

TEST_F(ViewMapping, MapsBothWays) {
  m_.scaleX = m_.scaleY = 2;
  m_.offsetX = 10;
  m_.offsetY = 20;
  FPOINT s, w;
  ViewWorldToScreen(&m_, FPOINT{3, 4}, &s);
  EXPECT_EQ(s.x, 16);
  EXPECT_EQ(s.y, 28);
  ViewScreenToWorld(&m_, s, &w);
  EXPECT_EQ(w.x, 3);
  EXPECT_EQ(w.y, 4);
  m_.scaleX = 1;
  m_.offsetX = 0.5f;
  ViewWorldToScreen(&m_, FPOINT{0, 0}, &s);
  // Screen positions are rounded to whole pixels: 0.5 comes out as 1.
  EXPECT_EQ(s.x, 1);
}

TEST_F(ViewMapping, FitsTheSmallerScaleUnlessIndependent) {
  // The range would allow 200/10 = 20 across and 200/5 = 40 down; the smaller serves both axes
  // until they are made independent.
  EXPECT_TRUE(ViewFitRange(window_, &m_, 0, 0, 10, 5));
  EXPECT_EQ(m_.scaleX, 20);
  EXPECT_EQ(m_.scaleY, 20);
  EXPECT_EQ(m_.offsetX, 0);
  m_.flags |= VIEW_MAPPING::kIndependentFit;
  EXPECT_TRUE(ViewFitRange(window_, &m_, 0, 0, 10, 5));
  EXPECT_EQ(m_.scaleX, 20);
  EXPECT_EQ(m_.scaleY, 40);
  // A range this narrow is refused, and the scale stays at 20.
  EXPECT_FALSE(ViewFitRange(window_, &m_, 0, 0, 1e-7f, 5));
  EXPECT_EQ(m_.scaleX, 20);
}

TEST_F(ViewMapping, CentresANarrowRange) {
  m_.flags |= VIEW_MAPPING::kCentreX;
  m_.scaleX = 3;
  ViewSetRange(window_, &m_, 10, 0, 30, 1);
  FPOINT s;
  ViewWorldToScreen(&m_, FPOINT{10, 0}, &s);
  // The range 10 to 30 at scale 3 is 60 pixels wide, which leaves 70 on either side.
  EXPECT_EQ(s.x, (200 - 60) / 2);
}

TEST_F(ViewMapping, ScrollsWithinTheRangeOnly) {
  ViewSetRange(window_, &m_, 0, 0, 400, 400);
  EXPECT_EQ(ViewHScroll(window_, &m_, SB_LINEDOWN, nullptr), -1);
  EXPECT_EQ(m_.offsetX, -1);
  // The high word holds the thumb position, as in WM_HSCROLL. From offset -1, going to 201 is a
  // move of -200; that is the end of the range, so one more line moves by 0.
  EXPECT_EQ(ViewHScroll(window_, &m_, SB_THUMBPOSITION | (201u << 16), nullptr), -200);
  EXPECT_EQ(ViewHScroll(window_, &m_, SB_LINEDOWN, nullptr), 0);
}

TEST_F(ViewMapping, ZoomsAboutThePoint) {
  ViewSetRange(window_, &m_, -1000, -1000, 1000, 1000);
  POINT corner{0, 0};
  ViewZoomIn(window_, &m_, &corner);
  EXPECT_EQ(m_.scaleX, 2);
  EXPECT_EQ(m_.scaleY, 2);
  FPOINT s;
  ViewWorldToScreen(&m_, FPOINT{0, 0}, &s);
  // The point passed is the corner, yet the world origin must come out at 100, the middle of the
  // canvas.
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 100);
}

TEST_F(ViewMapping, APanThatDoesNotMoveEndsFalse) {
  ViewBeginPan(window_, &m_, POINT{50, 50});
  EXPECT_EQ(ViewPan(window_, &m_, POINT{51, 50}, nullptr), 1);
  // One pixel of movement is reported by ViewPan but is too little to count as a pan at the end;
  // five pixels are enough. Once ended, further moves answer 0.
  EXPECT_FALSE(ViewEndPan(window_, &m_));
  EXPECT_EQ(ViewPan(window_, &m_, POINT{60, 50}, nullptr), 0);
  ViewBeginPan(window_, &m_, POINT{50, 50});
  ViewPan(window_, &m_, POINT{55, 50}, nullptr);
  EXPECT_TRUE(ViewEndPan(window_, &m_));
}

}  // namespace
