// Feeds arbitrary bytes to the people's and animals' record importers: the
// first byte picks the kind, the rest is the section. A record the importer
// takes has every name it reads ending inside its field, which the consumer
// checks by reading them as the kinds do.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fs/streams/file_bin_reader.h"
#include "game/npc/npc_records.h"
#include "scene/hdl_import.h"
#include "scene/records/obj_importer.h"

namespace {

std::size_t gSeen = 0;

void read(const char* name) { gSeen += std::strlen(name); }

void readNames(const game::npc::PeopleEIData& r) { read(r.meshName), read(r.throwBindNode), read(r.chairMeshName); }
void readNames(const game::npc::SeagullEIData& r) { read(r.meshName); }
void readNames(const game::npc::HidingCarEIData& r) { read(r.meshName), read(r.clipName); }
void readNames(const game::npc::DogEIData& r) { read(r.meshName), read(r.throwBindNode); }
void readNames(const game::npc::FrogEIData& r) { read(r.meshName); }
void readNames(const game::npc::StandingFishermanEIData& r) {
  read(r.meshName);
  for (std::int32_t i = 0; i < r.fishingPointMarkerNameCount; ++i) read(r.fishingPointMarkerNames[i]);
}
void readNames(const game::npc::SittingFishermanEIData& r) {
  read(r.meshName), read(r.throwLBindNode), read(r.throwRBindNode);
}

template <typename D>
struct Reader : sei::HDL_IMPORT<D> {
  bool OnDataImport(typename D::Record* record, void**) override {
    readNames(*record);
    return true;
  }
};

template <typename D>
void importOne(const std::uint8_t* data, std::size_t size) {
  if (!sei::createImporter<D>()) return;
  {
    Reader<D> reader;
    // The section on its own, exactly as long as the input.
    std::vector<std::uint8_t> section(data, data + size);
    std::unique_ptr<fs::FILE_BIN_READER> in(fs::FILE_BIN_READER::createOnMemory(section.data(), section.size(), false));
    sei::OBJ_IMPORTER<D>* importer = sei::OBJ_IMPORTER<D>::instance;
    std::uint32_t word = sei::versionWord(importer->descriptor());
    if (importer->OnDataImport(nullptr, word, section.data(), in.get(), 0, nullptr))
      importer->OnRelease(nullptr, word, section.data(), in.get(), 0);
  }
  sei::destroyImporter<D>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || !sbf2::HDL_IMPORT_CLASS::createInstance()) return 0;
  using namespace game::npc;
  void (*const kinds[])(const std::uint8_t*, std::size_t) = {
      &importOne<DescrPeopleEIData>, &importOne<DescrSeagullEIData>, &importOne<DescrHidingCarEIData>,
      &importOne<DescrDogEIData>,    &importOne<DescrFrogEIData>,    &importOne<DescrStandingFishermanEIData>,
      &importOne<DescrSittingFishermanEIData>};
  kinds[data[0] % 7](data + 1, size - 1);
  return 0;
}
