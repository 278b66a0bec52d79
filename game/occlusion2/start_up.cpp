#include "game/occlusion2/start_up.h"

#include "game/occlusion2/importer.h"
#include "game/ports/occlusion.h"

namespace game {

namespace {

struct OcclusionPort final : ports::Occlusion {
  void destroyAllObjectInstances() override {
    if (occlusion2::Importer* importer = occlusion2::Importer::get()) importer->destroyAllObjectInstances();
  }
} gPort;

bool start() {
  bool made = occlusion2::Importer::create();
  made = occlusion2::ObjectPrototypeImporter::create() && made;
  ports::installOcclusion(&gPort);
  return made;
}

void stop() {
  if (ports::occlusion() == &gPort) ports::installOcclusion(nullptr);
  occlusion2::ObjectPrototypeImporter::destroy();
  occlusion2::Importer::destroy();
}

}  // namespace

gprj::SubsystemEntry occlusionEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the occlusion importers"};
}

}  // namespace game
