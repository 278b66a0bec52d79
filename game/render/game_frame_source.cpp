// The frame renderer's game: the level and the systems that draw inside its
// passes, each asked only while it exists.
#include "app/gprj/hdl_render_scn.h"
#include "game/environment/environment_object.h"
#include "game/hud/minimap_import.h"
#include "game/level/level.h"
#include "game/level/slo_mo.h"
#include "game/loading/loading_screen.h"
#include "game/ports/frame_renderer.h"
#include "game/ports/gui.h"
#include "game/render/frame_source.h"
#include "game/render/scene_constants.h"
#include "game/render/screen_fader.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/water/water_importer.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/queue/render_bucket_list.h"
#include "gfx/queue/render_buckets.h"
#include "gfx/queue/render_item_list.h"
#include "gfx/scene/camera.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/ts/texture_stub.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace orn {

namespace {

// Answers the frame renderer's questions and draw requests by forwarding them to the level, the
// water, the HUD and the other systems. The adapter has no fields of its own: level() and water()
// look their object up again on each call, so a level or water that comes or goes between frames
// needs no notice here. When a system is absent, a query returns a neutral value and a draw does
// nothing. The one method that does more than forward is fillBuckets, which has the level fill the
// bucket lists and then builds the shadow caster list from the opaque ones.
game::Level* level() { return game::Level::get(); }
game::WaterImporter* water() { return game::WaterImporter::get(); }

class GameFrameSource final : public FrameSource {
 public:
  bool loadingScreenVisible() const override {
    // The existence test comes first, so get() is reached only once there is a loading screen to
    // ask.
    return game::LoadingScreen::exists() && game::LoadingScreen::get()->isVisible();
  }
  bool splitScreen() const override {
    return level() && level()->gameMode().currentMode == game::GameMode::kSplitScreen;
  }
  // Unlike splitScreen(), this asks neither the level nor the game mode, so its answer alone does
  // not mean that the screen is split.
  bool horizontalSplit() const override { return game::isHorzSplitScreen(); }
  // The only level query here that answers true without a level: no level counts as standby.
  bool standby() const override { return !level() || level()->isStandby(); }
  bool hudShown() const override { return level() && level()->hudShown(); }
  bool wideShadows() const override { return level() && level()->wideShadows(); }
  bool forcedScreenBlur() const override { return level() && level()->forceScreenBlur(); }
  // The neutral scale is 1, not 0 as for the blur and slow-motion amounts below.
  float renderScale() const override { return level() ? level()->renderScale() : 1.0f; }
  float radialBlur(std::uint32_t view) const override { return level() ? level()->getScreenBlur(view) : 0.0f; }
  float slowMotionWeight() const override { return level() ? level()->slowMotionWeight() : 0.0f; }
  // Depends on the slow-motion preset alone, not on the level. On false, a and b keep what the
  // caller had in them.
  bool slowMotionColours(math::Vector4& a, math::Vector4& b) const override {
    const game::SloMoData* record = game::SloMo::preset();
    if (!record) return false;
    a = {record->a0, record->a1, record->a2, record->a3};
    b = {record->b0, record->b1, record->b2, record->b3};
    return true;
  }

  // Without a level only the aspect and the two planes are written, so the rest of the camera
  // stays as the caller passed it; without a frame renderer port either, nothing is written.
  void viewCamera(std::uint32_t view, gfx::Camera& out) override {
    if (level()) {
      level()->getScreenCamera(view, out);
      return;
    }
    if (game::ports::FrameRenderer* renderer = game::ports::frameRenderer()) {
      out.setAspect(renderer->viewAspect());
      out.setNearPlane(renderer->nearPlane());
      out.setFarPlane(renderer->farPlane());
    }
  }

  // The props go to layers 0 (their own) and 1 (those of level meshes), the
  // third item lists to layer 2; every opaque item of the scene casts.
  void fillBuckets(const gfx::Camera& camera, std::uint32_t view, gfx::RenderBuckets& buckets,
                   gfx::RenderBucketList& casters) override {
    // Returning here leaves both the buckets and the caster list as they were.
    if (!level()) return;
    // Holds pointers to the buckets' own lists, so what the level adds through it lands directly
    // in the buckets. In each pair index 0 is the opaque list and index 1 the blended one.
    game::EnvironmentBuckets lists;
    for (std::uint32_t group : {0u, 1u}) {
      lists.groups[group][0] = buckets.getOpaqueList(group);
      lists.groups[group][1] = buckets.getBlendedList(group);
    }
    lists.separate[0] = buckets.getOpaqueList(2);
    lists.separate[1] = buckets.getBlendedList(2);
    level()->render(camera, view, nullptr, lists, &buckets);
    // Has to follow the level's render, which fills these lists. Blended lists are skipped, so
    // blended items cast no shadow. Everything found in the opaque lists is added: with 5, 3 and 2
    // items in layers 0, 1 and 2, the casters grow by 10. Neither the lists nor the casters are
    // emptied here, so items left from an earlier fill would be added again.
    for (std::uint32_t layer : {0u, 1u, 2u}) {
      const gfx::RenderItemList& list = *buckets.getOpaqueList(layer);
      for (std::uint32_t i = 0; i < list.count(); ++i) casters.add(list[i], 0, false);
    }
  }

  void uploadSceneConstants() override { game::uploadSceneConstants(); }

  void renderGrass(std::uint32_t pass, const gfx::Camera& camera, std::uint32_t view) override {
    if (!game::GrassImporter::exists()) return;
    // Any pass other than 1 draws the second grass pass.
    if (pass == 1)
      game::GrassImporter::get()->renderPassOne(camera, view);
    else
      game::GrassImporter::get()->renderPassTwo(camera, view);
  }
  void renderRubbish(const gfx::Camera& camera, std::uint32_t) override {
    if (game::RubbishImporter::exists()) game::RubbishImporter::get()->render(camera);
  }
  void renderSuns(const gfx::Camera& camera, std::uint32_t view) override {
    if (sfx::SunSystem::exists()) sfx::SunSystem::get()->render(camera, view);
  }
  void renderEffects(const gfx::Camera& camera) override {
    if (vfx::EffectsHolderManager::exists()) vfx::EffectsHolderManager::get()->renderParticles(camera);
  }

  float reflectionBlur(std::uint32_t pass) const override {
    if (!water()) return 1.0f;
    // Pass 0 takes the first blur amount, any other pass the second.
    return pass == 0 ? water()->getReflectionBlurFirst() : water()->getReflectionBlurSecond();
  }
  // Without water the scene camera is copied, so out never keeps a view from an earlier frame;
  // refractionCamera does the same.
  void reflectionCamera(gfx::Camera& out, const gfx::Camera& scene) override {
    if (water())
      water()->setupReflectionCamera(out, scene);
    else
      out = scene;
  }
  void refractionCamera(gfx::Camera& out, const gfx::Camera& scene) override {
    if (water())
      water()->setupRefractionCamera(out, scene);
    else
      out = scene;
  }
  gfx::Material* waterMaterial(WaterMaterial which) override {
    if (!water()) return nullptr;
    switch (which) {
      case kReflectionMask: return water()->material(game::WaterImporter::kWaterShadow);
      case kRefractionFirst: return water()->material(game::WaterImporter::kCaustics);
      case kRefractionSecond: return water()->material(game::WaterImporter::kChromaticDarken);
    }
    // Reached only by a value outside the three enumerators, which gets null just as a missing
    // water does.
    return nullptr;
  }
  void drawWaterSurfaces(gfx::RenderBuckets& buckets, std::uint32_t view, const gfx::RenderItemList* waterList,
                         const gfx::RenderItemList* shore, const gfx::Camera& scene, const gfx::Camera& reflection,
                         const gfx::Camera& refraction, const gfx::tex::Texture* reflectionTexture,
                         const gfx::tex::Texture* refractionTexture) override {
    if (water())
      water()->drawSurfaces(buckets, view, waterList, shore, scene, reflection, refraction, reflectionTexture,
                            refractionTexture);
  }

  void renderFader(std::int32_t layer) override {
    if (game::ScreenFader::exists()) game::ScreenFader::get()->render(layer);
  }
  void renderOverlay(const gfx::Camera& camera, std::uint32_t) override {
    if (level()) level()->renderPlayerNames(camera);
  }
  void renderLoadingScreen() override {
    if (game::LoadingScreen::exists()) game::LoadingScreen::get()->render();
  }
  void renderFlashViewers() override { game::ports::renderFlashViewers(); }
  void renderTextureStubs() override {
    if (ts::TextureStubImport* stubs = ts::TextureStubImport::get()) stubs->draw();
  }
  void renderMinimap() override {
    if (hud::MinimapImport::exists()) hud::MinimapImport::get()->render();
  }
  void renderSceneHandlers() override {
    // The handlers run before the HUD flush, so HUD work they queue goes out in the same call. The
    // flush does not depend on there being a handler collection.
    if (gprj::HDL_RENDER_SCN_COLLECTION* handlers = gprj::getRenderScnCollection()) handlers->RenderScene(0);
    if (gfx::FastHUDRenderer::exists()) gfx::FastHUDRenderer::get()->flush();
  }
  void renderTrophiesHud() override {
    if (level()) level()->renderTrophiesHud();
  }
  void clearGuiInput() override { game::ports::clearGuiFrameInput(); }
};

}  // namespace

FrameSource& gameFrameSource() {
  // Built on the first call and kept until the program ends, so callers may hold the reference but
  // must not delete it.
  static GameFrameSource source;
  return source;
}

}  // namespace orn
