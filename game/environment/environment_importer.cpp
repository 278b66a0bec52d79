/*
 * Reads one prop kind from each section and keeps it as an entry from which objects are made. The
 * parts are read in a fixed order through one reader: the mesh wrapper image, the counted physics
 * block, then the game-data image. A refusal undoes what was loaded so far; OnRelease destroys the
 * objects first, then the entry, and gives the images back last. The factory functions at the end
 * look kinds up by name and cope with a missing importer.
 */
#include "game/environment/environment_importer.h"

#include <algorithm>
#include <new>

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "game/environment/environment_records.h"
#include "game/environment/node_fade_registry.h"

namespace game {

namespace {

constexpr char kChannel[] = "game";

// Both names must end within kNameBytes; one that fills the field without a terminating zero
// matches nothing.
bool sameName(const char* a, const char* b) {
  for (std::uint32_t i = 0; i < LevelMesh::kNameBytes; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return false;
}

// The images of the item back to their stored form, as far as they were loaded.
void giveBack(void* data, fs::FILE_BIN_READER* reader, bool gameDataLoaded) {
  // Walks the section again from its start, in the order in which OnDataImport read it.
  reader->Seek(0, fs::FS_SEEK_SET);
  // Without loaded game data the second image is still in its stored form and must not be
  // unloaded.
  if (!sbf2::unloadDatacompileData(data, reader) || !gameDataLoaded) return;
  std::uint32_t count = 0;
  if (reader->ReadDWord(&count) != 4) return;
  std::uint64_t start = (reader->Tell() + 15) & ~std::uint64_t(15);
  reader->Seek(static_cast<std::int64_t>(start + count), fs::FS_SEEK_SET);
  sbf2::unloadDatacompileData(data, reader);
}

}  // namespace

EnvironmentImporter::EnvironmentImporter() : HDL_IMPORT(kTypeName) { entries_.reserve(kMaxEntries); }

// Objects point at their entries, so they go first. Left to the destructor of environment_, which
// runs after this body, they would outlive the entries.
EnvironmentImporter::~EnvironmentImporter() {
  while (environment_.count() > 0) delete environment_.at(environment_.count() - 1);
  for (Held& h : entries_) releaseEntry(h.entry);
  for (Held& h : aside_) releaseEntry(h.entry);
}

// The entry merely points at the mesh and the game data; their images are handled by giveBack.
void EnvironmentImporter::releaseEntry(EnvironmentEntry* entry) {
  entry->physics.release();
  delete entry;
}

bool EnvironmentImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                       fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "An EnvironmentObject section of version %u is refused (not %u)", version,
                  kVersion);
    return false;
  }
  auto* wrapper = sbf2::loadDatacompileData<LevelMeshWrapper>(loader, data, reader, reference);
  if (!wrapper) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "An EnvironmentObject section whose mesh image is refused");
    return false;
  }
  // gameDataLoaded tells giveBack how far the import got, so it may be true only after the second
  // image has loaded.
  auto refuse = [&](const char* why, bool gameDataLoaded) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "An EnvironmentObject section is refused: %s", why);
    if (loader) sbf2::setReferenceRootOf(loader, reference, nullptr);
    giveBack(data, reader, gameDataLoaded);
    return false;
  };
  if (!wrapper->mesh) return refuse("its mesh reference names no loaded mesh", false);

  // The physics data: a byte count, then the bytes at the next multiple of 16.
  std::int64_t countAt = reader->Tell();
  std::uint32_t count = 0;
  if (reader->ReadDWord(&count) != 4) return refuse("it ends before its physics data", false);
  // Rounds up to a multiple of 16: position 100 gives 115, masked to 112, while 112 stays 112.
  // giveBack has to round the same way to find the second image.
  std::uint64_t start = (reader->Tell() + 15) & ~std::uint64_t(15);
  std::uint64_t end = reader->GetFileSize();
  // Testing start first keeps end - start from wrapping, and subtracting avoids an overflow in
  // start + count. With end 4096 and start 112, a count of up to 3984 passes.
  if (start > end || count > end - start) return refuse("its physics data runs past the item", false);
  PhysicsPackfileResource physics;
  if (count > 0) {
    // load gets the reader at the byte count, not at the bytes behind it.
    reader->Seek(countAt, fs::FS_SEEK_SET);
    PhysicsPackfileResource loaded = PhysicsPackfileResource::load(data, *reader);
    physics = loaded.physicsSystem();
    // Only the physics system is kept. From here on, each refusal has to release it first.
    loaded.release();
  }
  // The game data is found from the count alone, wherever load left the reader and also when the
  // block is empty.
  reader->Seek(static_cast<std::int64_t>(start + count), fs::FS_SEEK_SET);

  auto* gameData = sbf2::loadDatacompileData<EnvironmentGameData>(loader, data, reader, reference);
  if (!gameData) {
    physics.release();
    return refuse("its game-data image is refused", false);
  }
  auto* entry = new (std::nothrow) EnvironmentEntry{wrapper->mesh, physics, gameData};
  if (!entry) {
    physics.release();
    return refuse("no memory for its kind", true);
  }
  // The pointer is not kept: OnRelease reaches the object through its entry. If the allocation
  // fails, the kind is still imported.
  if (gameData->createFlag) new (std::nothrow) EnvironmentObject(entry, true, true);
  (entries_.size() < kMaxEntries ? entries_ : aside_).push_back({entry, data});
  if (loader) loader->setReferenceObject(reference, entry);
  return true;
}

void EnvironmentImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                    fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // The section's data pointer is the key. A refused section is in neither list, so its images are
  // not given back twice.
  for (std::vector<Held>* list : {&entries_, &aside_}) {
    auto at = std::find_if(list->begin(), list->end(), [data](const Held& h) { return h.section == data; });
    if (at == list->end()) continue;
    EnvironmentEntry* entry = at->entry;
    list->erase(at);
    // Has to come before releaseEntry, since the objects still refer to the entry and its physics.
    environment_.destroyObjectsOf(entry);
    releaseEntry(entry);
    if (loader) {
      loader->setReferenceObject(reference, nullptr);
      sbf2::setReferenceRootOf(loader, reference, nullptr);
    }
    giveBack(data, reader, true);
    return;
  }
}

const EnvironmentEntry* EnvironmentImporter::findByName(const char* name) const {
  if (!name) return nullptr;
  for (const Held& h : entries_)
    if (h.entry->mesh && sameName(h.entry->mesh->name, name)) return h.entry;
  return nullptr;
}

EnvironmentObject* EnvironmentFactory::createByName(const char* name) {
  EnvironmentImporter* importer = EnvironmentImporter::get();
  const EnvironmentEntry* entry = importer ? importer->findByName(name) : nullptr;
  return entry ? new (std::nothrow) EnvironmentObject(entry, false, true) : nullptr;
}

EnvironmentHandle EnvironmentFactory::createHandleByName(const char* name) {
  EnvironmentObject* object = createByName(name);
  // An object can only have come from an existing importer, so get() needs no null check here.
  return object ? EnvironmentImporter::get()->environment().handleOf(object) : EnvironmentHandle{};
}

EnvironmentObject* EnvironmentFactory::find(EnvironmentHandle handle) {
  EnvironmentImporter* importer = EnvironmentImporter::get();
  return importer ? importer->environment().find(handle) : nullptr;
}

}  // namespace game
