// The 3D view widgets over a levelc level of two meshes, a car box and a
// floor, drawn on llvmpipe through SDL's offscreen driver with a lighting
// preset; keys injected as SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/ornp/hdl_wnd_message.h"
#include "game/environment/scene_instance.h"
#include "game/environment/tests/environment_fixture.h"
#include "game/level/mesh_import.h"
#include "game/render/render_settings.h"
#include "game/render/scene_constants.h"
#include "gfx/material/material.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"
#include "gfx/tests/render_device_fixture.h"
#include "gfx/state/render_state.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/game/rotate_view3d_widget.h"
#include "gui/widget/game/view3d_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "platform/gpu/testing/gpu_fixture.h"

namespace {

using namespace widget::gui;
namespace gpu = platform::gpu;
using gpu::testing::Image;

// Opaque black. The drawing tests take a pixel with any non-zero colour channel as drawn, which
// works only while the clear colour's red, green and blue are 0.
constexpr std::uint32_t kClear = 0xFF000000;
// A binary fraction, so that speeds step by exact amounts.
constexpr float kDt = 1.0f / 64.0f;

char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

// A slab: x and z from lo to hi, y from bottom to top.
struct Slab {
  // Used as the object's name in the OBJ text; the level and findMesh() know the mesh by the same
  // word.
  const char* name;
  // The footprint comes first, as two (x, z) corners, and the heights last, so an initialiser is
  // not a minimum point followed by a maximum point.
  float x0, z0, x1, z1, bottom, top;
  const char* material;
};

// Writes a box as OBJ text with eight corners and twelve triangles. Corner k takes its high x, y
// or z from bits 0, 1 and 2 of k, and OBJ counts from 1: vertex 6 is k = 5, binary 101, so it lies
// at x1, bottom, z1.
std::string slabObj(const Slab& s) {
  // Two triangles per side, in the order low z, high z, bottom, top, low x, high x. All wind
  // counter-clockwise seen from outside; changing the corner numbering above would turn sides
  // inside out.
  static const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                   {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
  std::string text = std::string("mtllib view.mtl\no ") + s.name + "\n";
  for (int k = 0; k < 8; ++k)
    text += "v " + std::to_string((k & 1) ? s.x1 : s.x0) + " " + std::to_string((k & 2) ? s.top : s.bottom) + " " +
            std::to_string((k & 4) ? s.z1 : s.z0) + "\n";
  text += std::string("usemtl ") + s.material + "\n";
  for (const auto& f : faces)
    text += "f " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  return text;
}

// The car is 2 wide, 4 long and 1 high, and stands at y = 0, exactly on the floor's top face.
const Slab kCar = {"car", -1, -2, 1, 2, 0, 1, "paint"};
const Slab kFloor = {"floor", -30, -30, 30, 30, -0.1f, 0, "stone"};
// The same numbers as the Kd lines of the material text below. The drawing tests reckon their
// expected colours from these, so the two must change together.
constexpr float kPaint[3] = {0.8f, 0.2f, 0.2f}, kStone[3] = {0.5f, 0.5f, 0.5f};
const char* kMaterials = "newmtl paint\nKd 0.8 0.2 0.2\nnewmtl stone\nKd 0.5 0.5 0.5\n";

// Ambient 0x40, the light 0xC0 from the car's left (travelling towards +x)
// at 30 degrees above the horizon; shadows out to 40 units.
game::RenderSettingsEIData preset() {
  // Value-initialised, so every setting not named here is zero.
  game::RenderSettingsEIData p{};
  p.ambientColor = 0xFF404040;
  p.ambientIntensity = 1;
  p.xzAngDirectLightDirection0 = 90;
  p.yAngDirectLightDirection0 = -30;
  p.directLightColor0 = 0xFFC0C0C0;
  p.directLightDiffuseIntensity0 = 1;
  p.GlobalMultiplicator = 1;
  p.shadowExtrusionDistance = 10;
  p.shadowCamNearPlane = 0;
  p.shadowCamFarPlane = 40;
  return p;
}

// Fixture for widgets that need a device, shaders, input and a loaded level. A test first
// describes its views with view(), then fetches them with widget(), which builds the tree on first
// use. After that it moves time with OnTimer() or tick() and looks at the result through the
// accessors or draw().
class View3DTest : public envtest::EnvironmentSceneTest {
 protected:
  // Later steps lean on earlier ones: shaders and renderers need the device, and the level's
  // materials need the shaders. Fatal failures are passed on, so a broken step stops the set-up
  // instead of running the rest on top of it.
  void SetUp() override {
    EnvironmentSceneTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("view test", width, height));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    ASSERT_TRUE(inp::InputSystem::create() && inp::InputSystem::createDevices() && inp::InputSystem::startDevices());
    ASSERT_TRUE(game::createSceneConstantBlock());
    ASSERT_TRUE(game::RenderSettings::create());
    ASSERT_TRUE(game::RenderSettings::get()->OnDataImport(&preset_, nullptr));
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    // The hook has to be in place before the first tree is built, since it lets the factory turn a
    // QLabel into one of the 3D views.
    WidgetFactory::get()->setGameHook(&createGameWidget);
    ASSERT_NO_FATAL_FAILURE(loadLevel());
    root_.className = copy("QMainWindow");
    root_.name = copy("Garage");
  }
  void TearDown() override {
    // The tree goes first, while the factory, the input and the level that its widgets use still
    // exist. It is null when a test never asked for a widget.
    if (tree_) WidgetFactory::get()->Destroy(tree_);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    game::RenderSettings::destroy();
    game::destroySceneConstantBlock();
    inp::InputSystem::destroy();
    // The scene's geometry and shaders go before the device.
    handle.reset();
    EnvironmentSceneTest::TearDown();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
  }

  // Only the car's items cast shadows.
  void loadLevel() {
    // Builds the level in memory, writes its geometry files, marks the shadow casters, saves the
    // scene and loads it back as a game level. The marking has to come before writeScene(), or the
    // saved scene would not contain it.
    Built built;
    std::string error;
    const std::string text = std::string("level view\nshader ") + VIEW3D_SHADERS +
                             " PreviewMesh\nmesh car car.obj\nmesh floor floor.obj\n";
    ASSERT_TRUE(EnvironmentSceneTest::build(text, {{"car.obj", slabObj(kCar)}, {"floor.obj", slabObj(kFloor)}, {"view.mtl", kMaterials}},
                      &built, &error))
        << error;
    for (auto& mesh : built.meshes) {
      const std::vector<std::uint8_t>& bytes = mesh->geometryFile();
      dir.write(mesh->geometryName(), std::string(bytes.begin(), bytes.end()));
      // The floor's geometry file has already been written at this point; only the marking below
      // is skipped for it.
      if (mesh->name() != "car") continue;
      game::LevelMesh& m = *mesh->finish();
      // Every item the car draws is entered a second time as an extra item, which is what makes it
      // cast a shadow.
      for (const game::LevelMeshLayer& layer : m.layers)
        for (std::uint32_t i = 0; i < layer.count; ++i) mesh->addExtraItem(layer.nodes[i].item);
    }
    writeScene({&built}, "level.sbf");
    ASSERT_EQ(load("level.sbf", false), 0);
    // The data's materials are opaque: "Alpha" 1 (levelc knows no such parameter).
    for (const char* name : {"car", "floor"}) {
      // The loaded mesh is viewed as a scene instance to reach the items of its layers; the colour
      // tests below do the same.
      auto* mesh = reinterpret_cast<gfx::SceneInstance*>(game::MeshImport::get()->findMesh(name));
      ASSERT_NE(mesh, nullptr) << name;
      const float opaque = 1.0f;
      for (const auto& layer : mesh->layers)
        for (std::uint32_t i = 0; i < layer.count; ++i) {
          gfx::Material* m = layer.nodes[i].item->material;
          m->setFloatArray(m->getParamIndex("Alpha"), &opaque, 1);
        }
    }
  }

  // Adds a QLabel prototype under the root; the views differ by the end of their name. A null mesh
  // or floor leaves the property out altogether, while an unknown name such as "nosuch" sets it
  // and finds nothing. The geometry is in a design space of 1280 by 720: on the 640 by 360 frame
  // the default becomes (160, 90, 320, 180).
  WidgetProto* view(const char* name, const char* mesh, const char* floor, Geometry g = {320, 180, 640, 360}) {
    WidgetProto* proto = root_.addEmptyChild();
    proto->className = copy("QLabel");
    proto->name = copy(name);
    proto->geometry = g;
    if (mesh) {
      EXPECT_TRUE(proto->addProperty(new PropertyString("meshName", mesh)));
    }
    if (floor) {
      EXPECT_TRUE(proto->addProperty(new PropertyString("envMeshName", floor)));
    }
    return proto;
  }
  // Builds the tree on the first call, so every view() and property must come before it;
  // prototypes added later get no widget. The answer is null when the name is missing or the
  // widget is of another type.
  template <typename T>
  T* widget(const char* name) {
    if (!tree_) tree_ = WidgetFactory::get()->build(&root_);
    return tree_ ? dynamic_cast<T*>(tree_->getChildByName(name)) : nullptr;
  }
  // As a frame draws it: the render states start from their defaults.
  Image draw(Widget& widget) {
    gfx::RenderState::get()->setDefaults();
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    widget.draw();
    rd.endScene(0);
    return gfx::testing::readBackBuffer(width, height);
  }
  // Only queues the event. The key takes effect at the next tick() and counts as held until its
  // release has been pushed and ticked as well.
  static void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // The devices are updated before the widget, so a key pushed just before is seen in this same
  // tick. Tests that call OnTimer() directly leave the event queue alone.
  static void tick(Widget& widget, float dt = kDt) {
    inp::InputSystem::getDeviceManager()->update();
    widget.OnTimer(dt);
  }
  static math::Matrix44 rotationY(float angle) {
    math::Matrix44 m;
    math::Matrix44::setRotationY(m, angle);
    return m;
  }
  // The rows of an affine matrix; the renderer leaves the fourth column unset.
  static void expectMatrixNear(const math::Matrix44& a, const math::Matrix44& b) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
  }

  // Plain members instead of constants, so that a derived fixture can choose another frame size in
  // its constructor, before SetUp() opens the device.
  std::uint32_t width = 640, height = 360;
  game::RenderSettingsEIData preset_ = preset();
  WidgetProto root_;
  Widget* tree_ = nullptr;
};

// The name decides the type: the ending "RotateView3D" gives the rotating view and "View3D" alone
// the plain one. A rotating view also counts as a plain one, but not the other way round, as the
// two factory casts show.
TEST_F(View3DTest, AQLabelNamedRotateView3DBecomesARotatingView) {
  view("CarRotateView3D", "car", "floor");
  view("ShopView3D", "car", nullptr);
  auto* rotating = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(rotating, nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsView3DWidget(rotating), rotating);
  EXPECT_EQ(GameWidgetsFactory::getAsRotateView3DWidget(rotating), rotating);
  Widget* plain = tree_->getChildByName("ShopView3D");
  ASSERT_NE(dynamic_cast<View3DWidget*>(plain), nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsRotateView3DWidget(plain), nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsView3DWidget(plain), plain);
  // The construction's defaults and the level's meshes.
  EXPECT_EQ(rotating->getClass(), 0);
  EXPECT_EQ(rotating->mesh(), game::MeshImport::get()->findMesh("car"));
  EXPECT_EQ(rotating->environmentMesh(), game::MeshImport::get()->findMesh("floor"));
  EXPECT_FLOAT_EQ(rotating->distance(), 11.5f);
  EXPECT_FLOAT_EQ(rotating->basePitch(), -0.4f);
  EXPECT_FLOAT_EQ(rotating->pitch(), -0.4f);
  EXPECT_FLOAT_EQ(rotating->yawSpeed(), 1.0f);
  EXPECT_TRUE(rotating->autorotates());
  // The field of view is held in radians: 15 degrees is about 0.2618.
  EXPECT_NEAR(rotating->camera().fov, 15.0f * 0.017453292f, 1e-6f);
  // The camera sits at (0, -11.5 sin pitch, 11.5 cos pitch) from the first tick.
  rotating->OnTimer(0.0f);
  // With the pitch at -0.4 this is about y = 4.48 and z = 10.59, so a negative pitch lifts the
  // camera above the model.
  EXPECT_NEAR(rotating->camera().position.y, -11.5f * std::sin(-0.4f), 1e-4f);
  EXPECT_NEAR(rotating->camera().position.z, 11.5f * std::cos(-0.4f), 1e-4f);
}

TEST_F(View3DTest, WholeNumberPropertiesSetTheDistanceAndBasePitch) {
  WidgetProto* proto = view("CarView3D", "car", nullptr);
  // Both properties are added before widget() builds the tree, because the view takes them up
  // while it is constructed.
  ASSERT_TRUE(proto->addProperty(new PropertyNumber("distance", 20)));
  ASSERT_TRUE(proto->addProperty(new PropertyNumber("baseTheta", -1)));
  auto* plain = widget<View3DWidget>("CarView3D");
  ASSERT_NE(plain, nullptr);
  EXPECT_FLOAT_EQ(plain->distance(), 20.0f);
  EXPECT_FLOAT_EQ(plain->basePitch(), -1.0f);
  // The plain view's pitch stays 0.
  EXPECT_NEAR(plain->camera().position.z, 20.0f, 1e-4f);
}

TEST_F(View3DTest, APlainViewTurnsOneRadianPerSecond) {
  view("CarView3D", "car", "floor");
  auto* v = widget<View3DWidget>("CarView3D");
  ASSERT_NE(v, nullptr);
  // Four steps of a quarter second make exactly 1 second, and so a yaw of 1 radian.
  for (int i = 0; i < 4; ++i) v->OnTimer(0.25f);
  EXPECT_FLOAT_EQ(v->yaw(), 1.0f);
  expectMatrixNear(v->mesh()->root->local, rotationY(1.0f));
  expectMatrixNear(v->environmentMesh()->root->local, rotationY(1.0f));
  // With an offset the mesh is moved first, then turned.
  v->setOffsetY(0.5f);
  // A tick of zero length applies the new offset without turning the model any further.
  v->OnTimer(0.0f);
  math::Matrix44 moved;
  math::Matrix44::setTranslation(moved, {0, 0.5f, 0, 0});
  math::Matrix44 expected;
  math::Matrix44::multiply(expected, moved, rotationY(1.0f));
  expectMatrixNear(v->mesh()->root->local, expected);
  // The offset belongs to the main mesh alone; the environment mesh is turned but not lifted.
  expectMatrixNear(v->environmentMesh()->root->local, rotationY(1.0f));
}

// Hiding the root is enough to hide the view below it. The yaw still advances while hidden: the
// half second shows up as 0.5 radians in the first tick after the view is visible again, although
// that tick has no length.
TEST_F(View3DTest, AHiddenViewDoesNotMoveItsMeshes) {
  view("CarView3D", "car", nullptr);
  auto* v = widget<View3DWidget>("CarView3D");
  ASSERT_NE(v, nullptr);
  tree_->setVisible(false);
  v->OnTimer(0.5f);
  expectMatrixNear(v->mesh()->root->local, rotationY(0.0f));
  tree_->setVisible(true);
  v->OnTimer(0.0f);
  expectMatrixNear(v->mesh()->root->local, rotationY(0.5f));
}

TEST_F(View3DTest, AutorotationApproachesOneAndEasesThePitchBack) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  // Hold S: the model tips at up to 2 radians a second.
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_S, true));
  // 64 ticks of 1/64 second hold the key for one second.
  for (int i = 0; i < 64; ++i) tick(*v);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_S, false));
  tick(*v);
  // Tipping the model by hand stops the automatic turning too, not just the yaw keys.
  EXPECT_FALSE(v->autorotates());
  const float tipped = v->pitch();
  EXPECT_GT(tipped, 0.5f);
  // An arrow restarts the turning: the speeds move at 4 per second squared.
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_UP, true));
  tick(*v);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_UP, false));
  EXPECT_TRUE(v->autorotates());
  float speed = v->yawSpeed();
  // At 4 per second squared a tick changes the speed by at most 4 / 64 = 0.0625, so going from 0
  // to 1 takes 16 ticks. The bound of 60 only keeps a speed that never arrives from looping
  // forever.
  for (int i = 0; i < 60 && speed < 1.0f; ++i) {
    tick(*v);
    EXPECT_LE(v->yawSpeed() - speed, 4.0f * kDt + 1e-5f);
    speed = v->yawSpeed();
  }
  EXPECT_FLOAT_EQ(v->yawSpeed(), 1.0f);
  // The pitch returns far more gently than the speed: it gets 600 ticks, a little over 9 seconds,
  // to come within 0.01 of the base.
  for (int i = 0; i < 600; ++i) tick(*v);
  EXPECT_FLOAT_EQ(v->yawSpeed(), 1.0f);
  EXPECT_NEAR(v->pitch(), v->basePitch(), 0.01f);
}

TEST_F(View3DTest, AStopsAutorotationAndTheSpeedFallsToZeroWithinHalfASecond) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_A, true));
  tick(*v);
  EXPECT_FALSE(v->autorotates());
  // The key drives the yaw speed up to 2, twice the automatic speed. 32 ticks at 0.0625 each can
  // change it by 2, enough to get there from 1, and the limit then holds it.
  for (int i = 0; i < 32; ++i) tick(*v);
  EXPECT_FLOAT_EQ(v->yawSpeed(), 2.0f);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_A, false));
  int frames = 0;
  // Falling from 2 to 0 at 4 per second squared takes 0.5 seconds, or 32 ticks. The limit of 120
  // ends the loop if the speed never reaches zero.
  while (v->yawSpeed() > 0.0f && frames < 120) {
    tick(*v);
    ++frames;
  }
  EXPECT_LE(frames * kDt, 0.5f + 1e-4f);
  EXPECT_FLOAT_EQ(v->yawSpeed(), 0.0f);
  EXPECT_FALSE(v->autorotates());
  const float yaw = v->yaw();
  // With no speed and no automatic turning, time passing must leave the yaw exactly as it was.
  tick(*v);
  EXPECT_FLOAT_EQ(v->yaw(), yaw);
  // An arrow restarts it, unless that is switched off.
  v->setStartAutorotateOnUserInput(false);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_LEFT, true));
  tick(*v);
  EXPECT_FALSE(v->autorotates());
  v->setStartAutorotateOnUserInput(true);
  // The arrow is still held from before, so no new press is needed: switching the option on is
  // enough for the next tick to restart the turning.
  tick(*v);
  EXPECT_TRUE(v->autorotates());
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_LEFT, false));
}

TEST_F(View3DTest, ThePitchStaysWithinItsLimitsWhateverTheInput) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  // The second key starts from the limit the first one reached, so the pitch has to cross the
  // whole range of 2.6 radians. At up to 2 radians a second that takes at least 1.3 seconds, and
  // 240 ticks allow 3.75.
  for (SDL_Scancode key : {SDL_SCANCODE_S, SDL_SCANCODE_W}) {
    ASSERT_NO_FATAL_FAILURE(pushKey(key, true));
    float extreme = 0;
    for (int i = 0; i < 240; ++i) {
      tick(*v);
      EXPECT_LE(std::fabs(v->pitch()), 1.3f);
      extreme = v->pitch();
    }
    // The last value must sit on the limit itself; otherwise a view that barely moved would pass
    // the check in the loop.
    EXPECT_FLOAT_EQ(std::fabs(extreme), 1.3f);
    ASSERT_NO_FATAL_FAILURE(pushKey(key, false));
    tick(*v);
  }
}

// A would stop the automatic turning at its first tick, so a view still turning at its normal
// speed after ten ticks has not seen the key.
TEST_F(View3DTest, WithoutTheJoystickKeysAreNotRead) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  v->setJoystickEnabled(false);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_A, true));
  for (int i = 0; i < 10; ++i) tick(*v);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_A, false));
  EXPECT_TRUE(v->autorotates());
  EXPECT_FLOAT_EQ(v->yawSpeed(), 1.0f);
}

TEST_F(View3DTest, SetInputDeviceRebuildsTheEventsOnlyForAnotherDevice) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  inp::DeviceList* devices = inp::InputSystem::getDeviceManager();
  ASSERT_GT(devices->getCount(), 0);
  // Valid indices run from 0 to the count less one; anything outside selects no device. Passing
  // through none also makes the later call with 0 a real change of device, so the events are built
  // anew for the key check that follows.
  v->setInputDevice(0);
  EXPECT_EQ(v->inputDevice(), devices->getDevice(0));
  v->setInputDevice(devices->getCount());  // out of range: none
  EXPECT_EQ(v->inputDevice(), nullptr);
  v->setInputDevice(-1);
  EXPECT_EQ(v->inputDevice(), nullptr);
  // The rebuilt events still read the keyboard.
  v->setInputDevice(0);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_D, true));
  tick(*v);
  ASSERT_NO_FATAL_FAILURE(pushKey(SDL_SCANCODE_D, false));
  EXPECT_FALSE(v->autorotates());
}

TEST_F(View3DTest, SetColorARGBSetsAlphaOnEveryMaterialThatHasIt) {
  view("CarView3D", "car", nullptr);
  auto* v = widget<View3DWidget>("CarView3D");
  ASSERT_NE(v, nullptr);
  // The arguments are alpha, red, green and blue, each 0 to 255. The materials receive the alpha
  // as a fraction: 128 / 255 = 0.50196.
  v->setColorARGB(128, 10, 20, 30);
  int materials = 0;
  auto* shown = reinterpret_cast<gfx::SceneInstance*>(v->mesh());
  for (std::uint32_t l = 0; l < 2; ++l)
    for (std::uint32_t i = 0; i < shown->layers[l].count; ++i) {
      gfx::Material* m = shown->layers[l].nodes[i].item->material;
      float alpha = 0;
      ASSERT_TRUE(m->getFloatArray(m->getParamIndex("Alpha"), &alpha, 1));
      EXPECT_NEAR(alpha, 0.50196f, 1e-5f);
      EXPECT_EQ(m->getPassState(0, gfx::Material::kBlendWord), 0xC40621u);
      ++materials;
    }
  // Without this the test would pass on a mesh whose layers hold no items.
  EXPECT_GT(materials, 0);
  // The colour is also packed into the view's own prototype, the root's first child: 128, 10, 20
  // and 30 give 0x80, 0x0A, 0x14 and 0x1E.
  EXPECT_EQ(root_.children.head()->value->colorARGB, 0x800A141Eu);
}

TEST_F(View3DTest, SetMeshLayerColorTakesHueSaturationAndLightness) {
  // The unknown mesh name gives a view without a mesh, so the colour call can be tried both before
  // and after a mesh is set.
  view("CarView3D", "nosuch", nullptr);
  auto* v = widget<View3DWidget>("CarView3D");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->mesh(), nullptr);
  v->setMeshLayerColorRGB(0, 0.0f, 1.0f, 0.5f, false);  // no mesh: nothing
  v->setMeshByName("car");
  EXPECT_EQ(v->mesh(), game::MeshImport::get()->findMesh("car"));
  // All three values run from 0 to 1. A hue of one third is 120 degrees, which at full saturation
  // and half lightness is pure green: (0, 1, 0).
  v->setMeshLayerColorRGB(0, 1.0f / 3.0f, 1.0f, 0.5f, false);
  auto* car = reinterpret_cast<gfx::SceneInstance*>(v->mesh());
  gfx::Material* paint = car->layers[0].nodes[0].item->material;
  // Filled with -1, which no colour component has, so a component that is never written cannot
  // pass for 0.
  float main[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(paint->getFloatArray(paint->getParamIndex("carColorMain"), main, 4));
  EXPECT_NEAR(main[0], 0.0f, 1e-6f);
  EXPECT_NEAR(main[1], 1.0f, 1e-6f);
  EXPECT_NEAR(main[2], 0.0f, 1e-6f);
  // The first list's boxes are widened past 1000 so the camera never culls them.
  auto* shown = reinterpret_cast<gfx::SceneInstance*>(v->mesh());
  const math::AABB& box = *shown->layers[0].nodes[0].item->bounds;
  EXPECT_LE(box.min.x, -1000.0f);
  EXPECT_GE(box.max.y, 1000.0f);
  // An unknown name clears the mesh instead of leaving the previous one in place.
  v->setMeshByName("nosuch");
  EXPECT_EQ(v->mesh(), nullptr);
}

// The preview's frame, from the CPU's reckoning of what each place shows.
class View3DDrawTest : public View3DTest {
 protected:
  // The light's share at a face of the normal, and the pixel colour of a
  // diffuse colour under it.
  static float lambert(const math::Vector4& normal) {
    // Entry 1 of the block is the direction the light travels, so the dot product is negated: an
    // upward normal under light falling with y = -0.5 gets a share of 0.5. Faces turned away are
    // cut off at 0.
    const math::Vector4* block = game::sceneConstantBlock();
    return std::max(0.0f, -(normal.x * block[1].x + normal.y * block[1].y + normal.z * block[1].z));
  }
  // Works out one lit pixel as 0xAARRGGBB from the scene's constants, with entry 0 as the ambient
  // colour and entry 2 as the light. For example, diffuse 0.8 under ambient 0.25 and light 0.75 at
  // a share of 0.5 gives 0.8 * 0.625 = 0.5, about 128 of 255.
  static std::uint32_t shade(const float diffuse[3], float share) {
    const math::Vector4* block = game::sceneConstantBlock();
    std::uint32_t out = 0xFF000000;
    const float ambient[3] = {block[0].x, block[0].y, block[0].z}, light[3] = {block[2].x, block[2].y, block[2].z};
    for (int c = 0; c < 3; ++c) {
      const float v = std::clamp(diffuse[c] * (ambient[c] + light[c] * share), 0.0f, 1.0f);
      // Shifts red by 16, green by 8 and blue by 0.
      out |= static_cast<std::uint32_t>(std::lround(v * 255)) << (16 - 8 * c);
    }
    return out;
  }
  // The pixel of a world point in the view's viewport.
  static std::pair<std::uint32_t, std::uint32_t> pixelOf(const View3DWidget& v, const gpu::Viewport& viewport,
                                                         const math::Vector4& p) {
    // The projection answers in pixels from the viewport's corner, so the viewport's own position
    // is added to reach the frame. The point must lie inside the view, since the result is turned
    // into unsigned numbers.
    math::Vector4 s = v.camera().projectToScreen(p, viewport.width, viewport.height);
    return {viewport.x + static_cast<std::uint32_t>(s.x), viewport.y + static_cast<std::uint32_t>(s.y)};
  }
  // The largest difference in any one of red, green and blue; alpha is left out. 0x102030 against
  // 0x10232F gives 3.
  static int distance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return worst;
  }
};

// A rotating view looks down at its base pitch from its first tick on.
TEST_F(View3DDrawTest, ThePreviewShowsTheLitCarInItsViewportOnTheFloor) {
  view("CarRotateView3D", "car", "floor");
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  // Zero time sets the camera at the base pitch but leaves the yaw at 0, so the car still stands
  // along the axes and the places below can be given in plain world coordinates.
  v->OnTimer(0.0f);
  Image frame = draw(*v);
  // (320, 180, 640, 360) of the design space: the middle quarter of the frame.
  const gpu::Viewport viewport = {160, 90, 320, 180, 0, 1};
  EXPECT_NEAR(v->camera().aspect, 16.0f / 9.0f, 1e-5f);
  // The floor fills the viewport and nothing is drawn outside it.
  std::uint32_t outside = 0, empty = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool in = x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y &&
                      y < viewport.y + viewport.height;
      const bool drawn = (frame.at(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
      outside += !in && drawn;
      empty += in && !drawn;
    }
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(empty, 0u);
  // The light falls towards +x and down.
  const math::Vector4 light = game::sceneConstantBlock()[1];
  // The shadow's place below divides by -light.y and expects the shadow on the +x side, so both
  // signs are settled first.
  ASSERT_GT(light.x, 0.0f);
  ASSERT_LT(light.y, 0.0f);
  // Each place is a world point with the colour reckoned for it. At 30 degrees the light moves
  // about 1.73 sideways for each unit it falls, so the shadow of the top edge, 1 high, ends near x
  // = 2.73; a quarter of the way there is about x = 1.43, well inside it.
  struct Place {
    const char* what;
    math::Vector4 at;
    std::uint32_t colour;
  } places[] = {
      {"the car's top", {0, 1, 0, 1}, shade(kPaint, lambert({0, 1, 0, 0}))},
      // The car's face towards the camera looks away from the light.
      {"the car's front", {0, 0.5f, 2, 1}, shade(kPaint, 0)},
      {"the lit floor", {-1.8f, 0, 1, 1}, shade(kStone, lambert({0, 1, 0, 0}))},
      // A quarter of the way from the car's right side to where its top
      // right edge's shadow falls.
      {"the car's shadow on the floor", {kCar.x1 + 0.25f * kCar.top * light.x / -light.y, 0, 1, 1},
       shade(kStone, 0)},
  };
  for (const Place& p : places) {
    auto [x, y] = pixelOf(*v, viewport, p.at);
    // A difference of 3 steps per channel is let through for rounding in the shaders.
    EXPECT_LE(distance(frame.at(x, y), p.colour), 3)
        << p.what << " at (" << x << ", " << y << "): " << std::hex << frame.at(x, y) << " against " << p.colour;
  }
  // The viewport is back as the view found it.
  EXPECT_EQ(gfx::system::RenderDevice::get()->getViewport().width, width);
}

TEST_F(View3DDrawTest, WithOnlyTheEnvironmentMeshItIsDrawnAndTheCameraStaysPut) {
  view("BoxView3D", "nosuch", "car");
  auto* v = widget<View3DWidget>("BoxView3D");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->mesh(), nullptr);
  // Taken before the tick, because without a main mesh even a full second must not turn the
  // environment mesh.
  const math::Matrix44 floorAt = v->environmentMesh()->root->local;
  v->OnTimer(1.0f);
  EXPECT_FLOAT_EQ(v->camera().position.x, 0.0f);
  EXPECT_FLOAT_EQ(v->camera().position.y, 0.0f);
  EXPECT_FLOAT_EQ(v->camera().position.z, 0.0f);
  expectMatrixNear(v->environmentMesh()->root->local, floorAt);
  // The camera where construction put it, at the origin on the box's bottom
  // face looking along +z: the box's inner faces fill the viewport above its
  // middle row, and nothing else is drawn.
  Image frame = draw(*v);
  std::uint32_t wrong = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool in = x >= 160 && x < 480 && y >= 90 && y < 180;
      // Counts both kinds of error, a pixel missing inside the area and a stray one outside it.
      wrong += in != ((frame.at(x, y) & 0xFFFFFF) != 0);
    }
  EXPECT_EQ(wrong, 0u);
}

// Both names are set but match nothing in the level, so the frame must equal the clear colour
// exactly, with no tolerance.
TEST_F(View3DDrawTest, AViewWithoutAnyMeshDrawsNothing) {
  view("EmptyView3D", "nosuch", "nosuch");
  auto* v = widget<View3DWidget>("EmptyView3D");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(gpu::testing::colourMatches(draw(*v), Image(width, height, kClear), 0));
}

// The design geometry (640, 360, 640, 360) on a full-HD frame.
class View3DFullHdTest : public View3DDrawTest {
 protected:
  // The constructor runs before SetUp(), which opens the device with these sizes.
  View3DFullHdTest() {
    width = 1920;
    height = 1080;
  }
};

TEST_F(View3DFullHdTest, TheLowerRightQuarterOfTheDesignSpaceIsTheLowerRightQuarterOfTheFrame) {
  view("CarRotateView3D", "car", "floor", {640, 360, 640, 360});
  auto* v = widget<RotateView3DWidget>("CarRotateView3D");
  ASSERT_NE(v, nullptr);
  v->OnTimer(0.0f);
  Image frame = draw(*v);
  EXPECT_NEAR(v->camera().aspect, 16.0f / 9.0f, 1e-5f);
  std::uint32_t wrong = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // The design position scales by 1920 / 1280 = 1.5, so (640, 360) lands on (960, 540). No
      // upper bounds are needed, since the view's 960 by 540 pixels reach the frame's right and
      // lower edges.
      const bool in = x >= 960 && y >= 540;
      wrong += in != ((frame.at(x, y) & 0xFFFFFF) != 0);
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
