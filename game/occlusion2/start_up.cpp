#include "game/occlusion2/start_up.h"

#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "game/ports/occlusion.h"

namespace game {

namespace {

struct OcclusionPort final : ports::Occlusion {
  void renderView(const gfx::Camera& camera) override {
    if (OcclusionImporter* spheres = OcclusionImporter::get()) spheres->cullView(camera);
    if (occlusion2::Importer* grid = occlusion2::Importer::get()) grid->applyView(camera);
  }
  void destroyAllObjectInstances() override {
    if (occlusion2::Importer* importer = occlusion2::Importer::get()) importer->destroyAllObjectInstances();
  }
} gPort;

bool start() {
  bool made = OcclusionImporter::create();
  made = occlusion2::Importer::create() && made;
  made = occlusion2::ObjectPrototypeImporter::create() && made;
  ports::installOcclusion(&gPort);
  return made;
}

void stop() {
  if (ports::occlusion() == &gPort) ports::installOcclusion(nullptr);
  occlusion2::ObjectPrototypeImporter::destroy();
  occlusion2::Importer::destroy();
  OcclusionImporter::destroy();
}

}  // namespace

gprj::SubsystemEntry occlusionEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the occlusion importers"};
}

}  // namespace game
