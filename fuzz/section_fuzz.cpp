// Feeds arbitrary bytes to the scene-section importers the level data brings,
// one section an input: the first byte picks the importer (see kImporters),
// the rest is the section. The importer is called as the scene loader calls
// it, with a loader whose references name nothing, at the version it reads.
// What it takes is then used as the game uses it: textures drawn, the suns
// rendered, effects created, updated and drawn, particle systems run, the
// splines evaluated, fonts laid out (also after their section went), the
// vibration actions played; then the section is released.
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/ornp/hdl_timer.h"
#include "datamng/data_management.h"
#include "datacompile/writer/image_buffer.h"
#include "fs/async/mount_table.h"
#include "scene/datio/spline_importers.h"
#include "scene/records/obj_importer.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "fs/tests/fake_driver.h"
#include "gfx/font/font.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/particle/anim_directional_params.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/particle/particle_system.h"
#include "gfx/particle/particle_system_manager.h"
#include "gfx/scene/scene_node.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/tex/texture.h"
#include "gfx/tex/texture_item_importer.h"
#include "gfx/ts/texture_stub.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_importer.h"
#include "gfx/vfx/effects_holder_manager.h"
#include "input/vdm/game_vibra_system.h"
#include "input/vdm/vibra_action_data.h"
#include "math/curve/curve.h"
#include "render_setup.h"
#include "section_kinds.h"
#include "tools/texconv/texconv.h"

namespace {

// Takes up the results of the evaluations below, so that each returned value is used.
float gSeen = 0;

// The section's root: the stream form begins with its offset.
template <typename T>
T* rootOf(const datacompile::ImageBuffer& section, std::size_t size) {
  // The bytes 08 00 00 00 put the root 8 bytes into the section on a little-endian machine. The
  // offset is not compared with size here, so call this for a section its importer has accepted. A
  // section too short to hold the offset gives null.
  std::uint32_t offset = 0;
  if (size < sizeof offset) return nullptr;
  std::memcpy(&offset, section.data(), sizeof offset);
  return reinterpret_cast<T*>(section.data() + offset);
}

void drawTexture(gfx::tex::Texture* texture) {
  float w = texture->width, h = texture->height;
  // Two triangles that share the diagonal from (w, 0) to (0, h). Each vertex is a position
  // followed by its texture coordinates, so the whole texture is stretched once over its own size.
  const gfx::HudInputVertex quad[6] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
  fuzzrender::drawFrame([&] { gfx::FastHUDRenderer::get()->drawTriangles(quad, 6, 0xFFFFFFFF, texture, 0.0f, gfx::kPolyList); });
}

void runParticles(part::ParticleSystemManager& particles) {
  // Four steps of 0.05, each drawn before the next begins, so that particles are rendered at
  // several ages.
  for (int frame = 0; frame < 4; ++frame) {
    particles.beginFrame();
    particles.update(0.05f, 0xFFFFFFFF);
    fuzzrender::drawFrame([&] { particles.render(fuzzrender::camera(), 0xFFFFFFFF); });
  }
}

void useSpline(curve::Curve* c) {
  int flag = 0;
  // Points before, inside and far beyond the usual range, so that both ends of the curve are
  // extrapolated. For the seeds, whose keys lie at 0, 0.5 and 1, some points also fall exactly on
  // a key.
  for (float x : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f, 1e9f}) {
    gSeen += curve::evaluate(c, x, &flag);
    gSeen += static_cast<float>(curve::findSegment(c, x));
  }
  // n keys bound n - 1 segments: 3 keys give 2. Without the test an empty curve would give -1.
  auto segments = static_cast<std::int32_t>(c->keyCount > 0 ? c->keyCount - 1 : 0);
  gSeen += curve::length(c, 0, segments);
  if (c->kind == curve::kBezier2 || c->kind == curve::kBezier3) {
    float point[3], first[3], second[3];
    // At most eight segments are evaluated, which bounds the work when an input claims a great
    // many keys.
    for (std::int32_t s = 0; s < segments && s < 8; ++s) curve::evaluateBezierSegment(c, s, 0.5f, point, first, second);
  }
  // Larger curves are not baked, again to bound the work for one input. The baked curve is a
  // separate object and is destroyed here; a null result is skipped.
  if (c->keyCount < 4096) {
    if (curve::Curve* baked = curve::bake(c, 3)) {
      gSeen += curve::evaluate(baked, 0.5f);
      curve::destroy(baked);
    }
  }
}

// Runs twice for a font: in use() while its section is loaded, and again after the release. It
// must therefore hold for any font state between createFont and releaseFont.
void layout(const font3::Font& font) {
  float width = 0, ascent = 0, descent = 0;
  // The text mixes a pair that is often kerned, a space, a tab, a Cyrillic letter and the code
  // 0xFFFF, so both ordinary and unlikely glyph lookups are made.
  font3::layoutTextWithKerning(font, u"AV To \tЖ\xFFFF", &width, &ascent, &descent, -1);
  // A code without a glyph gives null and is skipped. The second code given to getKerning, 65, is
  // the letter A.
  for (std::uint32_t code : {0u, 32u, 65u, 0x416u, 0xFFFFu})
    if (const font3::Glyph* g = font.findGlyph(code)) gSeen += font.getKerning(g, 65) + g->width;
  gSeen += width + ascent + descent;
}

// The objects that have to be passed around because importerOf() cannot fetch them from a global
// accessor, or that are kept at hand. makeImporters() fills them once and they are reused for
// every input.
struct Importers {
  sbf2::SBF_LOADER_FAST* loader = nullptr;  // idle: its references name no section
  std::unique_ptr<ts::TextureStubImport> stub;
  sbf2::HDL_IMPORT* splineList = nullptr;
};

// The file tree holds the pixel data the "TexItem" seeds name.
bool mountPixels() {
  tools::texconv::Converted texture;
  // 4 x 4 pixels of four bytes each make the 64 bytes.
  tools::texconv::Picture picture{4, 4, std::vector<std::uint8_t>(64, 0x80)};
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!tools::texconv::convert({picture}, {}, &texture, &error) ||
      !tools::texconv::writePixelFile(texture, fuzzsections::kPixelFile, &bytes, &error))
    return false;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 8, false));
  driver->files[fuzzsections::kPixelFile] = std::string(bytes.begin(), bytes.end());
  return fs::async::MountTable::get()->mount(driver, "/");
}

// Each step runs only if the ones before it succeeded, and the order matters: mountPixels() uses
// the mount table, so the table is created first. After a failure the caller's static flag stays
// false and every input returns at once.
bool makeImporters(Importers& in) {
  if (!fs::async::MountTable::create() ||
      !datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize) || !mountPixels() ||
      !ornp::createTimerCollection())
    return false;
  in.loader = new sbf2::SBF_LOADER_FAST(0, 0);
  in.stub = std::make_unique<ts::TextureStubImport>();
  // Ownership passes to the effects manager below; use() reaches the system again through the
  // manager's particles().
  auto particles = std::make_unique<part::ParticleSystemManager>(16, 2048, 2048);
  if (!gfx::tex::TextureItemImporter::create() || !sfx::SunSystem::create() ||
      !vfx::EffectsHolderManager::create(std::move(particles)) || !vfx::EffectsHolderImporter::create() ||
      !part::AnimDirectionalParamsImporter::create() || !datio::createSplineImporters() ||
      !font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true) ||
      !sei::createImporter<vdm::DescrVibraActionData>() || !vdm::GameVibraSystem::create())
    return false;
  // Asked for only after createSplineImporters() has succeeded, as the list importer is obtained
  // from the spline importer.
  in.splineList = datio::splineImporter()->lists();
  return true;
}

sbf2::HDL_IMPORT* importerOf(const Importers& in, fuzzsections::Kind kind) {
  using namespace fuzzsections;
  switch (kind) {
    case kTexItem: return gfx::tex::TextureItemImporter::get();
    case kTextureStub: return in.stub.get();
    case kSun: return sfx::SunSystem::get();
    case kEffectHolder: return vfx::EffectsHolderImporter::get();
    case kParticles: return part::AnimDirectionalParamsImporter::get();
    case kSpline: return datio::splineImporter();
    case kFont: return font3::FontLibrary::get();
    case kVibra: return sei::OBJ_IMPORTER<vdm::DescrVibraActionData>::instance;
    case kKinds: break;
  }
  // Not reached for a kind made by kindOf(), whose remainder is always below kKinds; the caller
  // relies on that and calls the importer without a null test.
  return nullptr;
}

// What the game reads of a section that was taken; a font instance made
// here is handed back to be used after the release.
font3::Font* use(Importers& in, fuzzsections::Kind kind, const datacompile::ImageBuffer& section, std::size_t size) {
  using namespace fuzzsections;
  switch (kind) {
    case kTexItem:
      if (auto* t = rootOf<gfx::tex::win32::Texture>(section, size)) drawTexture(t);
      break;
    case kTextureStub:
      fuzzrender::drawFrame([&] { in.stub->draw(); });
      break;
    case kSun:
      fuzzrender::drawFrame([] {
        for (std::uint32_t view = 0; view < 3; ++view) sfx::SunSystem::get()->render(fuzzrender::camera(), view);
      });
      break;
    case kEffectHolder: {
      vfx::EffectsHolderManager& manager = *vfx::EffectsHolderManager::get();
      // Static, so the node outlives the effects that are attached to it.
      static gfx::SceneNode node;
      const math::Vector4 at{1, 2, 3, 1};
      // The last entry is taken as the section just imported. Its record is started in both ways,
      // directly with a position and by name without one.
      if (!vfx::EffectsHolderImporter::get()->loaded.empty()) {
        const vfx::EffectsHolderData* record = vfx::EffectsHolderImporter::get()->loaded.back().record;
        manager.createEffect(&node, &at, record, true);
        manager.createEffectByName(&node, nullptr, record->name, false);
      }
      for (int frame = 0; frame < 3; ++frame) {
        manager.update(0.05f);
        fuzzrender::drawFrame([&] { manager.renderParticles(fuzzrender::camera()); });
      }
      // The effects were created from the imported record, so they go before the caller releases
      // the section.
      manager.removeAll();
      break;
    }
    case kParticles: {
      part::ParticleSystemManager& particles = *vfx::EffectsHolderManager::get()->particles();
      static gfx::SceneNode emitter;
      auto* params = rootOf<part::AnimDirectionalParams>(section, size);
      if (part::ParticleSystem* s = particles.createAnimDirectionalSystem(64, params, &emitter, nullptr, 1)) {
        runParticles(particles);
        // params points into the section buffer, so the system must be gone before that section is
        // released.
        particles.destroySystem(s);
      }
      break;
    }
    case kSpline:
      // The list belongs to the loader and was announced by the list section that the entry point
      // imports first.
      if (datio::SplineList* list = datio::splineImporter()->lists()->listOf(in.loader))
        for (std::int32_t i = 0; i < list->used; ++i) useSpline(list->items[i]);
      break;
    case kFont: {
      font3::FontLibrary& fonts = *font3::FontLibrary::get();
      // The newest entry is taken as the font just imported. The library has at least one entry
      // here, because use() runs only after a successful import.
      const font3::FontData* data = fonts.entryAt(fonts.entryCount() - 1).data;
      font3::Font* font = fonts.createFont(data->name);
      if (font) layout(*font);
      return font;
    }
    case kVibra:
      // Goes one below the first action and one past the last, so the bounds of getAction() are
      // tried too; null results are skipped.
      for (std::int32_t n = -1; n <= vdm::kVibraActions; ++n)
        if (vdm::VibraActionData* a = vdm::GameVibraSystem::get()->getAction(n)) gSeen += a->AccTimeB + a->MaxPowerB;
      vdm::GameVibraSystem::get()->OnTimer(0.1f);
      break;
    case kKinds:
      break;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fuzzsections;
  static Importers in;
  // The renderer is started before the importers are made, and in is filled as a side effect of
  // this one-time initialiser.
  static const bool ready = fuzzrender::start() && makeImporters(in);
  if (!ready || size < 1) return 0;
  // With eight kinds, a first byte of 9 picks kind 1, the texture stub, so no byte is wasted. The
  // section may be empty once this byte is taken off.
  const Kind kind = kindOf(data[0]);
  ++data, --size;
  sbf2::HDL_IMPORT* importer = importerOf(in, kind);

  // A spline section needs its file's list, announced by its own section.
  std::uint32_t listBytes[2] = {4, 0};
  std::unique_ptr<fs::FILE_BIN_READER> listReader(fs::FILE_BIN_READER::createOnMemory(listBytes, sizeof listBytes, false));
  // The list has to exist before the spline itself is imported; if it is refused there is nothing
  // to release and the input ends.
  if (kind == kSpline && !in.splineList->OnDataImport(in.loader, 1, listBytes, listReader.get(), 0, nullptr)) return 0;

  datacompile::ImageBuffer section;
  // An empty section still gets one byte, so the importer receives a real pointer, while the
  // reader below is given the true size of 0. The copy also provides aligned, writable memory in
  // place of the const input.
  if (!section.allocate(size ? size : 1, 16)) return 0;
  if (size) std::memcpy(section.data(), data, size);
  std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(section.data(), size, false));
  const std::uint32_t version = versionOf(kind);
  if (importer->OnDataImport(in.loader, version, section.data(), reader.get(), kReference, nullptr)) {
    font3::Font* font = use(in, kind, section, size);
    // Import and use may have moved the reader, so it is rewound for the release to start from the
    // first byte.
    reader->Seek(0, fs::FS_SEEK_SET);
    importer->OnRelease(in.loader, version, section.data(), reader.get(), kReference);
    if (font) {
      layout(*font);  // rebound to the default font
      font3::FontLibrary::get()->releaseFont(font);
    }
  }
  // Undoes the list import whether the spline was taken or refused. The loader is shared by all
  // inputs, so a list left behind would reach the next one.
  if (kind == kSpline) in.splineList->OnRelease(in.loader, 1, listBytes, listReader.get(), 0);
  return 0;
}
