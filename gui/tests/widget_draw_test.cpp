// Widget trees drawn on llvmpipe with their debug squares, against the
// squares' corners mapped on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "game/ports/gui.h"
#include "game/ports/widgets.h"
#include "gfx/effects/tests/effects_fixture.h"
#include "gui/swf/movie_render.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "gui/widget/widget_system.h"

namespace {

using namespace widget::gui;
using platform::gpu::testing::Image;

// Alpha sits in the top byte and differences() masks it off with 0xFFFFFF, so only the colour bits
// of this value have to match the drawn pixel.
constexpr std::uint32_t kRed = 0xFFFF0000;

// Position and size are in design units of a 1280 x 720 screen, and rotation is in degrees. It
// stays an aggregate so that a test can write four numbers for an upright box or five for a turned
// one.
struct Box {
  std::int32_t x, y, width, height;
  float rotation = 0;
};

class WidgetDrawTest : public gfx::testing::EffectsDrawTest {
 protected:
  // One pixel is five design units both ways (1280 / 256 and 720 / 144). The upright boxes here
  // have edges on multiples of five, so an edge falls between pixels, no pixel centre lies on it,
  // and images can be compared exactly.
  WidgetDrawTest() {
    width = 256;
    height = 144;
  }
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    // The registry has to exist before the option is added, and the option before it is written.
    // The value 1 turns on the debug squares, which are what the tests look for.
    ASSERT_NE(vels::addIntOption(nullptr, "WidgetDebug"), nullptr);
    ASSERT_EQ(vels::writeIntOption(nullptr, "WidgetDebug", 1), 1);
    EffectsDrawTest::SetUp();
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    root_.className = copy("QMainWindow");
    root_.name = copy("Root");
    // The root spans the whole design area from the origin, so a direct child's geometry is
    // already in screen terms and expected() needs no parent transform.
    root_.geometry = {0, 0, 1280, 720};
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a failed assertion in SetUp, so the factory may not
    // exist yet. The tree goes first because the factory is what destroys it, and root_, a member,
    // outlives the widgets built from it.
    if (WidgetFactory::exists()) WidgetFactory::get()->Destroy(tree_);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    EffectsDrawTest::TearDown();
    vels::destroyRegistry();
  }

  // The field starts as null, so setString has no earlier string to replace.
  static char* copy(const char* text) {
    char* field = nullptr;
    WidgetProto::setString(field, text);
    return field;
  }
  // Adds the prototype under its parent and returns it, so that a deeper child can be hung below
  // it. A zindex of 0 adds no property at all. Children have to be added before the first draw(),
  // which builds the tree once.
  static WidgetProto* child(WidgetProto& parent, const char* name, Box box, std::int32_t zindex = 0) {
    WidgetProto* proto = parent.addEmptyChild();
    proto->name = copy(name);
    proto->geometry = {box.x, box.y, box.width, box.height};
    proto->geometry.rotation = box.rotation;
    if (zindex) proto->addProperty(new PropertyNumber("zindex", zindex));
    return proto;
  }

  // Builds the tree on the first call and reuses it afterwards, so a change made to a widget
  // between two draws, such as onHide, shows in the second. If the tree's top is not a RootWidget
  // the expectation fails and nothing is rendered, but begin and end still pair up.
  Image draw(const RenderLayerFilter* filter = nullptr) {
    if (!tree_) tree_ = WidgetFactory::get()->build(&root_);
    auto* root = dynamic_cast<RootWidget*>(tree_);
    EXPECT_NE(root, nullptr);
    begin();
    if (root && filter)
      root->renderLayer(*filter, 0);
    else if (root)
      root->OnRenderScene(0);
    end();
    return read();
  }

  // Pixel centres that the box's unit square covers after the widget
  // transform: rotate, scale, translate, in 1280 x 720 design units.
  Image expected(const Box& box) const {
    Image image(width, height, kClear);
    // Size and position become fractions of the screen: {320, 180, 640, 360} gives a scale of 0.5
    // and an offset of 0.25 on both axes.
    float sx = box.width / 1280.0f, sy = box.height / 720.0f, tx = box.x / 1280.0f, ty = box.y / 720.0f;
    float c = std::cos(box.rotation * 0.017453292f), s = std::sin(box.rotation * 0.017453292f);
    for (std::uint32_t py = 0; py < height; ++py)
      for (std::uint32_t px = 0; px < width; ++px) {
        // (u, v) R S + T = p, with R the row-vector rotation {c, -s; s, c}.
        float qx = ((px + 0.5f) / width - tx) / sx, qy = ((py + 0.5f) / height - ty) / sy;
        // Undoes the transform backwards: offset and scale are already gone from q, and the
        // rotation is inverted by its transpose. For {640, 540, 320, 360} turned by 90 degrees, c
        // is 0 and s is 1, so u = -qy and v = qx. Pixel (130, 106) has q of about (0.039, -0.021),
        // hence (u, v) of about (0.021, 0.039), which is inside.
        float u = c * qx - s * qy, v = s * qx + c * qy;
        if (u >= 0 && u <= 1 && v >= 0 && v <= 1) image.at(px, py) = kRed;
      }
    return image;
  }

  // Counts the pixels whose colour differs. The loop runs over the first image and indexes the
  // second alike, so both must have the same size.
  static std::uint32_t differences(const Image& actual, const Image& wanted) {
    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i)
      wrong += (actual.pixels[i] & 0xFFFFFF) != (wanted.pixels[i] & 0xFFFFFF);
    return wrong;
  }

  WidgetProto root_;
  Widget* tree_ = nullptr;
};

TEST_F(WidgetDrawTest, AChildFillsItsShareOfTheRoot) {
  Box box{320, 180, 640, 360};
  child(root_, "Child", box);
  Image image = draw();
  EXPECT_EQ(differences(image, expected(box)), 0u);
  // The box covers columns 64 to 191 and rows 36 to 107, so these four probes sit on either side
  // of its left and right edges. They would catch an error shared by the drawing and expected().
  EXPECT_EQ(image.at(width / 4, height / 4) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(image.at(width / 4 - 1, height / 4) & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(image.at(3 * width / 4 - 1, 3 * height / 4 - 1) & 0xFFFFFF, kRed & 0xFFFFFF);
  EXPECT_EQ(image.at(3 * width / 4, 3 * height / 4 - 1) & 0xFFFFFF, kClear & 0xFFFFFF);
  // The screen rectangle is the square's corners at the draw.
  const float* rect = tree_->getChildByName("Child")->screenRect();
  // The values are fractions of the screen, the near corner first: 320 / 1280 is 0.25 and (320 +
  // 640) / 1280 is 0.75.
  EXPECT_FLOAT_EQ(rect[0], 0.25f);
  EXPECT_FLOAT_EQ(rect[1], 0.25f);
  EXPECT_FLOAT_EQ(rect[2], 0.75f);
  EXPECT_FLOAT_EQ(rect[3], 0.75f);
}

TEST_F(WidgetDrawTest, AWidgetWithoutSizeDrawsInItsParentsTransform) {
  Box box{320, 180, 640, 360};
  WidgetProto* parent = child(root_, "Parent", box);
  // A zero width and height used as a scale would shrink the square to nothing. The parent has no
  // zindex of 7, so red in its box can come only from this widget.
  child(*parent, "Sizeless", {0, 0, 0, 0}, 7);
  // Only depth 7 draws: the sizeless widget alone.
  RenderLayerFilter onlySeven{7, RenderLayerFilter::kEqual};
  EXPECT_EQ(differences(draw(&onlySeven), expected(box)), 0u);
}

TEST_F(WidgetDrawTest, ARotationTurnsTheSquareAboutItsCorner) {
  // The turn comes before the scale, so the result is still 320 wide and 360 high, and covers x
  // from 640 to 960 and y from 180 to 540.
  Box box{640, 540, 320, 360, 90.0f};
  child(root_, "Turned", box);
  Image image = draw();
  EXPECT_EQ(differences(image, expected(box)), 0u);
  // A quarter turn of the square at (W/2, 3H/4) stands above that corner.
  EXPECT_EQ(image.at(width / 2 + 2, 3 * height / 4 - 2) & 0xFFFFFF, kRed & 0xFFFFFF);
  // Without the rotation this pixel, just below the corner, would be red.
  EXPECT_EQ(image.at(width / 2 + 2, 3 * height / 4 + 2) & 0xFFFFFF, kClear & 0xFFFFFF);
}

TEST_F(WidgetDrawTest, AHiddenWidgetDrawsNothingBelowIt) {
  WidgetProto* parent = child(root_, "Parent", {320, 180, 640, 360});
  child(*parent, "Inner", {0, 0, 320, 180});
  // This draw builds the tree; until then tree_ is null and there is no widget to hide.
  draw();
  tree_->getChildByName("Parent")->onHide();
  Image image = draw();
  EXPECT_EQ(differences(image, Image(width, height, kClear)), 0u);
}

// The loading screen's "Sign" through the game world's widget port.
TEST_F(WidgetDrawTest, ThePortMakesDrawsAndReleasesAListedTree) {
  TempDir dir;
  dir.write("sign.ui",
            "<ui><widget class=\"QMainWindow\" name=\"Sign\">"
            "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>1280</width><height>720</height></rect></property>"
            "<widget class=\"QWidget\" name=\"Mark\">"
            "<property name=\"geometry\"><rect><x>320</x><y>180</y><width>640</width><height>360</height></rect>"
            "</property></widget></widget></ui>");
  dir.write("list.xml", "<WidgetProtoList><WidgetProto name=\"Sign\">" + (dir / "sign.ui") +
                            "</WidgetProto></WidgetProtoList>");
  ASSERT_TRUE(fs::System::Create(false));
  const char* roots[] = {dir.path().c_str()};
  fs::System::MountDrives(roots);

  // The game's kinds, then the ports over the widget singletons.
  ASSERT_TRUE(GameWidgetsFactory::create());
  ASSERT_TRUE(startWidgetSystem());
  ASSERT_NE(game::ports::widgets(), nullptr);
  // The factory asks the game's hook first.
  {
    // Only the name is set, so the kind has to be chosen by name. The prototype lives on the
    // stack, which is why the widget is destroyed before the block ends.
    WidgetProto gauge;
    WidgetProto::setString(gauge.name, "NitroAdditionalWidget");
    Widget* built = WidgetFactory::get()->build(&gauge);
    EXPECT_NE(dynamic_cast<NitroAdditionalWidget*>(built), nullptr);
    WidgetFactory::get()->Destroy(built);
  }
  ASSERT_TRUE(WidgetFactory::get()->LoadProtos((dir / "list.xml").c_str()));
  EXPECT_EQ(game::ports::widgets()->create("NoSuchSign"), nullptr);
  game::ports::Widget* sign = game::ports::widgets()->create("Sign");
  ASSERT_NE(sign, nullptr);
  EXPECT_TRUE(sign->isRoot());
  EXPECT_NE(sign->renderHandler(), nullptr);
  EXPECT_NE(sign->timerHandler(), nullptr);
  sign->update(0.04f);

  // Renders through the port instead of draw(), because this tree belongs to the port and tree_
  // stays null.
  auto frame = [&] {
    begin();
    sign->render();
    end();
    return read();
  };
  EXPECT_EQ(differences(frame(), expected({320, 180, 640, 360})), 0u);
  sign->setVisible(false);
  EXPECT_EQ(differences(frame(), Image(width, height, kClear)), 0u);

  game::ports::widgets()->release(sign);
  EXPECT_EQ(WidgetFactory::get()->builtWidgets().count(), 0u);

  // The frame's start empties the input the roots have read, and the
  // movies' picks of the frame before.
  WidgetInput::get()->push(WidgetInputEvent{});
  const float box[4] = {0, 0, 10, 10};
  swf::PickList::add(nullptr, box, 0);
  // Makes sure there is a pick to clear, or the zero expected below would prove nothing.
  ASSERT_EQ(swf::PickList::count(), 1u);
  ASSERT_NE(game::ports::moviePickList(), nullptr);
  game::ports::clearGuiFrameInput();
  EXPECT_EQ(WidgetInput::get()->count(), 0u);
  EXPECT_EQ(swf::PickList::count(), 0u);

  // Stopping runs in the reverse order of starting, and afterwards the ports must answer null
  // again.
  stopWidgetSystem();
  GameWidgetsFactory::destroy();
  EXPECT_EQ(game::ports::widgets(), nullptr);
  EXPECT_EQ(game::ports::widgetInputQueue(), nullptr);
  EXPECT_EQ(game::ports::moviePickList(), nullptr);
  fs::System::Destroy();
}

}  // namespace
