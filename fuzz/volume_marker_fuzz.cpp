// Feeds arbitrary bytes to the volume or the marker importers as a scene of two
// sections, a list and a placement of one of its items, loaded through the
// scene loader from a memory driver. Input: a byte whose bit 0 picks the
// markers and bit 1 keeps the placement's own reference word (else the writer
// puts the list's there), the list's length in two bytes (little end first),
// the list, then the placement. What loads is looked up, tested and moved as
// the game does; then the scene is unloaded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datamng/data_management.h"
#include "core/log/log_tracer.h"
#include "fs/async/mount_table.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/tests/fake_driver.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "tools/scene/scene_writer.h"

namespace {

constexpr std::uint32_t kNames = 64;
constexpr int kSteps = 64;
float gSeen = 0;

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// The scene's files, or none when the writer cannot lay it out.
std::vector<std::vector<std::uint8_t>> sceneOf(bool markers, bool ownReference, std::vector<std::uint8_t> list,
                                               std::vector<std::uint8_t> placement) {
  tools::scene::SceneWriter w;
  const std::uint8_t file = w.addFile("world.dat");
  const std::uint32_t version = markers ? vmrk::IMPORT_MARKER_IMP::kVersion : vmrk::IMPORT_VOLUME_IMP::kVersion;
  const std::uint16_t l = w.addSection(
      {markers ? vmrk::IMPORT_MARKER_COMMON::kTypeName : vmrk::IMPORT_VOLUME_COMMON::kTypeName, version, file, 0, {},
       std::move(list)});
  const std::uint16_t p = w.addSection(
      {markers ? vmrk::IMPORT_MARKER_IMP::kTypeName : vmrk::IMPORT_VOLUME_IMP::kTypeName, version, file, 0, {l}, {}});
  w.setRootDependencies({l, p});
  const std::uint32_t at = vmrk::IMPORT_VOLUME_IMP::kListReferenceAt;
  if (!ownReference && placement.size() >= at + 4) {
    const std::uint32_t reference = w.sectionReference(l);
    std::memcpy(placement.data() + at, &reference, 4);
  }
  w.setSectionBytes(p, std::move(placement));
  std::vector<std::vector<std::uint8_t>> files;
  if (!w.write(&files)) files.clear();
  return files;
}

void steps(sbf2::SBF_LOADER_FAST& h) {
  for (int i = 0; i < kSteps; ++i) {
    std::int32_t r = h.ProcessYield(5);
    if (r != 1 && r != 2) return;
  }
}

void useVolumes(sbf2::SBF_LOADER_FAST& h, std::uint32_t placing) {
  const r3dV probe{0.5f, 0.5f, 0.5f}, step{1, -2, 0.5f};
  for (std::int32_t k = 0, n = vmrk::IMPORT_VOLUME::GetVolumeCount(); k < n; ++k) {
    vmrk::VOLUME_DESCR* v = vmrk::IMPORT_VOLUME::GetVolume(k);
    gSeen += vmrk::IMPORT_VOLUME::GetVolumeByName(v->GetName()) != nullptr;
    gSeen += vmrk::isPointInVolume(&probe, v->volume) + vmrk::isPointInVolumeXZ(&probe, v->volume);
    r3dV closest{}, centre{};
    float distance = 0;
    int face = 0;
    gSeen += vmrk::closestPointOnVolume(&probe, v->volume, &closest, &distance, &face);
    gSeen += vmrk::closestSegmentContact(&probe, 4, v->volume, &closest, &distance);
    gSeen += vmrk::getVolumeCenter(v->volume, &centre) + vmrk::getVolumeSize(v->volume);
    r3dBBOX bounds{};
    vmrk::getVolumeBounds(v->volume, &bounds);
    // Displaced as the game moves volumes; a placed one is taken back at release.
    vmrk::translateVolume(v->volume, &step);
    v->offset = {v->offset.x + step.x, v->offset.y + step.y, v->offset.z + step.z};
  }
  if (r3dBVOL* shape = vmrk::resolveVolumeShapeReference(&h, placing)) gSeen += shape->type;
}

void useMarkers(sbf2::SBF_LOADER_FAST& h, std::uint32_t placing) {
  for (std::int32_t k = 0, n = vmrk::IMPORT_MARKER::GetMarkerCount(); k < n; ++k) {
    vmrk::MARKER_DESCR* m = vmrk::IMPORT_MARKER::GetMarker(k);
    gSeen += vmrk::hasMarker(m->GetName()) + m->GetGameType() + m->GetMatr()->m[3][0];
    gSeen += vmrk::findMarker(m) == m;
  }
  if (vmrk::MARKER_DESCR* m = vmrk::resolveMarkerReference(&h, placing)) {
    m->matrix.m[3][0] += 1;
    m->offset.x += 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), fs::async::MountTable::create()) &&
                            sbf2::HDL_IMPORT_CLASS::createInstance() && vmrk::IMPORT_VOLUME::create() &&
                            vmrk::IMPORT_MARKER::create();
  if (!ready || size < 3) return 0;
  const bool markers = data[0] & 1, ownReference = data[0] & 2;
  const std::size_t listSize = std::min<std::size_t>(data[1] | std::size_t{data[2]} << 8, size - 3);
  const std::vector<std::vector<std::uint8_t>> files =
      sceneOf(markers, ownReference, {data + 3, data + 3 + listSize}, {data + 3 + listSize, data + size});
  if (files.size() != 2 || !datamng::initialize("", kNames, datamng::kGameCommonPoolSize)) return 0;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 8, false));
  driver->files["fuzz.sbf"] = std::string(files[0].begin(), files[0].end());
  driver->files["world.dat"] = std::string(files[1].begin(), files[1].end());
  fs::async::MountTable::get()->mount(driver, "/");
  {
    sbf2::SBF_LOADER_FAST handle(0, 0);
    handle.setStrict(true);
    if (handle.LoadPrimarySBF("fuzz.sbf") == 1) {
      steps(handle);
      const std::uint32_t placing = handle.referenceOfSection(2);
      if (markers)
        useMarkers(handle, placing);
      else
        useVolumes(handle, placing);
      for (int i = 0; i < 4 && handle.UnloadPrimarySBF() == 1 && handle.loaderState() != 6; ++i) {
      }
      steps(handle);
    }
  }
  datamng::shutdown();
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
