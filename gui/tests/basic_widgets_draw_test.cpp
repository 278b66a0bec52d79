// Pictures and texts drawn on llvmpipe, against the rectangle mapped on the
// processor and the default font's coverage at the places its metrics give.
#include <gtest/gtest.h>

#include <cstdint>

#include "gfx/effects/tests/effects_fixture.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/widget/picture_widget.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "scene/hdl_import.h"

namespace {

using namespace widget::gui;
using platform::gpu::testing::Image;

// Opaque green in ARGB order. Pure green leaves red and blue free to show errors when text is
// blended.
constexpr std::uint32_t kGreen = 0xFF00FF00;

class BasicWidgetDrawTest : public gfx::testing::EffectsDrawTest {
 protected:
  BasicWidgetDrawTest() {
    // The root's 1280 x 720 units map onto 256 x 144 pixels, so 5 units make one pixel in both
    // directions.
    width = 256;
    height = 144;
  }
  void SetUp() override {
    EffectsDrawTest::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    root_.className = copy("QMainWindow");
    root_.name = copy("Root");
    root_.geometry = {0, 0, 1280, 720};
  }
  // Runs even when an assertion in SetUp failed, hence the check that the factory exists. The tree
  // goes while its factory is still there, then the singletons in reverse order of creation.
  void TearDown() override {
    if (WidgetFactory::exists()) WidgetFactory::get()->Destroy(tree_);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    font3::FontLibrary::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    EffectsDrawTest::TearDown();
  }

  // Makes a value for a field that is still null. Assigning the result overwrites the field's
  // pointer, so a field already set is changed through setString directly.
  static char* copy(const char* text) {
    char* field = nullptr;
    WidgetProto::setString(field, text);
    return field;
  }
  static WidgetProto* child(WidgetProto& parent, const char* className, const char* name, Geometry g) {
    WidgetProto* proto = parent.addEmptyChild();
    proto->className = copy(className);
    proto->name = copy(name);
    proto->geometry = g;
    return proto;
  }

  // Builds the tree on the first call and reuses it later, so prototypes have to be complete
  // before the first draw. A test that wants a rebuild destroys the tree and sets tree_ to null.
  Image draw() {
    if (!tree_) tree_ = WidgetFactory::get()->build(&root_);
    auto* root = dynamic_cast<RootWidget*>(tree_);
    // ASSERT cannot be used in a function that returns a value, so the render call below has its
    // own null check.
    EXPECT_NE(root, nullptr);
    begin();
    if (root) root->OnRenderScene(0);
    // The renderer is flushed between begin and end, so that the queued drawing is in the image
    // read back.
    EXPECT_EQ(gfx::FastHUDRenderer::get()->flush(), platform::gpu::OK);
    end();
    return read();
  }

  WidgetProto root_;
  Widget* tree_ = nullptr;
};

TEST_F(BasicWidgetDrawTest, APictureFillsItsRectangleWithItsColour) {
  // In pixels this is x from 320 / 5 = 64 to 960 / 5 = 192 and y from 180 / 5 = 36 to 540 / 5 =
  // 108.
  WidgetProto* proto = child(root_, "QLabel", "Picture", {320, 180, 640, 360});
  proto->pixmap.texName = copy("flag");
  proto->colorARGB = kGreen;
  Image image = draw();
  ASSERT_NE(dynamic_cast<PictureWidget*>(tree_->getChildByName("Picture")), nullptr);
  // Pixel centres inside the quarter-to-three-quarters square, and nothing else.
  std::uint32_t wrong = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      bool inside = x >= width / 4 && x < 3 * width / 4 && y >= height / 4 && y < 3 * height / 4;
      // The mask drops alpha and compares colour alone. Counting the mismatches gives one failure
      // message instead of up to 36864.
      wrong += (image.at(x, y) & 0xFFFFFF) != ((inside ? kGreen : kClear) & 0xFFFFFF);
    }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(BasicWidgetDrawTest, TextInTheDefaultFontLandsWhereItsMetricsPutIt) {
  // The rectangle's corner at pixel (16, 8).
  WidgetProto* proto = child(root_, "QLabel", "Label", {80, 40, 640, 360});
  proto->text.text = copy("AB");
  proto->alignment.vertical = kAlignTop;
  proto->colorARGB = kGreen;
  Image image = draw();
  auto* label = dynamic_cast<TextWidget*>(tree_->getChildByName("Label"));
  ASSERT_NE(label, nullptr);
  font3::Font* font = label->getFont();
  ASSERT_NE(font, nullptr);

  const float left = 16, top = 8;
  float widthAB = 0, widthB = 0, ascent = 0, descent = 0;
  font3::layoutTextWithKerning(*font, u"AB", &widthAB, &ascent, &descent, -1);
  font3::layoutTextWithKerning(*font, u"B", &widthB, &ascent, &descent, -1);
  // With top alignment the first baseline lies one font ascent below the rectangle's upper edge.
  const float baseline = top + font->getAscent();
  struct Letter {
    char16_t code;
    // B starts at the pair's width less its own, which keeps any kerning between the letters. With
    // widths of 20 and 9, say, it starts at 16 + 11 = 27.
    float left;
  } letters[] = {{u'A', left}, {u'B', left + widthAB - widthB}};
  int inked = 0;
  for (const Letter& l : letters) {
    const font3::Glyph* glyph = font->findGlyph(l.code);
    ASSERT_NE(glyph, nullptr);
    // The glyph's baseline counts rows down from its top, so subtracting it gives the first row.
    // The casts drop fractions to reach whole pixels.
    const int x0 = static_cast<int>(l.left), y0 = static_cast<int>(baseline) - glyph->baseline;
    for (int row = 0; row < glyph->height; ++row)
      for (int column = 0; column < glyph->width; ++column) {
        const int coverage = font3::kDefaultFontCoverage[(glyph->top + row) * font3::FontLibrary::kDefaultTextureWidth +
                                                         glyph->left + column];
        const std::uint32_t pixel = image.at(x0 + column, y0 + row);
        // Green over a black background makes the green byte equal to the coverage, give or take 3
        // for rounding in the blend.
        EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), coverage, 3) << char(l.code) << " at " << column << ", " << row;
        EXPECT_EQ(pixel & 0xFF00FF, 0u);
        // Without this count, coverage that is zero throughout would match an empty image and the
        // test would pass.
        inked += coverage > 128;
      }
  }
  EXPECT_GT(inked, 40) << "the letters have ink";
  // The rectangle covers x 16 to 143 and y 8 to 79; this point lies above and left of it, the next
  // one below and right.
  EXPECT_EQ(image.at(10, 4) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.at(200, 100) & 0xFFFFFF, 0u);
}

TEST_F(BasicWidgetDrawTest, AFontNamedByAnAncestorIsStoredInThePrototype) {
  WidgetProto* panel = child(root_, "QWidget", "Panel", {0, 0, 1280, 720});
  WidgetProto* text = child(*panel, "QLabel", "Label", {0, 0, 640, 360});
  text->text.text = copy("AB");
  panel->text.fontName = copy("NoSuchFont");
  draw();
  auto* label = dynamic_cast<TextWidget*>(tree_->getChildByName("Label"));
  ASSERT_NE(label, nullptr);
  // A font the library lacks: nothing drawn, tried again next time.
  EXPECT_STREQ(text->text.fontName, "NoSuchFont");
  EXPECT_EQ(label->getFont(), nullptr);

  WidgetFactory::get()->Destroy(tree_);
  tree_ = nullptr;
  // The first build stored the panel's name in the label's prototype. It is cleared so that the
  // rebuilt label has to take the name from its ancestor again.
  WidgetProto::setString(text->text.fontName, nullptr);
  WidgetProto::setString(panel->text.fontName, font3::FontLibrary::kDefaultFontName);
  draw();
  // The earlier pointer died with the old tree, so the label is looked up afresh.
  label = dynamic_cast<TextWidget*>(tree_->getChildByName("Label"));
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(text->text.fontName, font3::FontLibrary::kDefaultFontName);
  EXPECT_NE(label->getFont(), nullptr);
}

}  // namespace
