#include "setup/format/system_root.h"

#include <strings.h>

#include <cstring>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/objsaver/layout_table.h"
#include "fs/objsaver/object_saver.h"
#include "setup/format/exporter_item_list.h"
#include "setup/format/gsf_file.h"
#include "setup/format/gsf_text_reader.h"

namespace gsf2 {

namespace {

struct PlatformEntry {
  const char* name;
  std::int32_t id;
  std::int32_t bigEndian;
  std::uint8_t flag;
  int layout;  // the object saver's layout table number
};

// First match wins; NDS is laid out as the PC.
constexpr PlatformEntry kPlatforms[] = {
    {"WIN32", 3, 0, 0, 1},   {"PC", 3, 0, 0, 1},      {"PS2", 1, 0, 0, 2},     {"XBOX", 2, 0, 0, 3},
    {"GCN", 4, 1, 0, 4},     {"PSP_MW", 5, 0, 1, 5},  {"PSP-MW", 5, 0, 1, 5},  {"PSP_GCC", 6, 0, 1, 6},
    {"PSP-GCC", 6, 0, 1, 6}, {"NDS", 7, 0, 1, 1},     {"XBOX360", 8, 1, 1, 7}, {"PS3", 9, 1, 1, 8},
    {"WII", 10, 1, 1, 9},
};

constexpr const char* kPlatformNames[] = {"PS2", "XBOX", "PC", "GCN", "PSP-MW", "PSP-GCC", "NDS", "XBOX360", "PS3", "WII"};
constexpr const char* kPlatformDefines[] = {"__PS2__", "__XBOX__", "__PC__",      "__GCN__", "__PSP__",
                                            "__PSP__", "__NDS__",  "__XBOX360__", "__PS3__", "__WII__"};

bool fitsPath(const char* path) {
  return strnlen(path, GSF_OWNER::kPathCapacity) < static_cast<std::size_t>(GSF_OWNER::kPathCapacity);
}

// A name beginning with '.' is taken from the folder of the file that gave
// it. A cut path names another file, so one that does not fit is refused.
bool resolveBeside(char (&out)[GSF_OWNER::kPathCapacity], const char* name, const char* currentFile) {
  if (!fitsPath(name)) return false;
  if (name[0] != '.' || !currentFile) {
    std::strcpy(out, name);
    return true;
  }
  char folder[GSF_OWNER::kPathCapacity];
  if (!fitsPath(currentFile) || !vel::path::getDirectory(folder, currentFile) || !vel::path::append(folder, name))
    return false;
  std::strcpy(out, folder);
  vel::path::normalizeSeparators(out, '/');
  return true;
}

// Null asks for any value.
bool fieldMatches(const char* wanted, const char* field) { return !wanted || cstl::compareNoCase(wanted, field) == 0; }

bool itemMatches(const GSF_FILE& item, const char* name, const char* sourceFile, const char* section,
                 const char* outputFile) {
  return fieldMatches(name, item.GetName()) && fieldMatches(sourceFile, item.GetPath()) &&
         fieldMatches(section, item.GetSection()) && fieldMatches(outputFile, item.GetOutput());
}

bool addFolder(fs::SEARCH_PATH_LIST* list, const char* folder, const char* currentFile) {
  char resolved[GSF_OWNER::kPathCapacity];
  if (!folder || folder[0] == '$' || !resolveBeside(resolved, folder, currentFile)) return false;
  return list->Add(resolved) >= 0;
}

}  // namespace

const char* PlatformDefine(std::int32_t id) { return id >= 1 && id <= 10 ? kPlatformDefines[id - 1] : nullptr; }

SYSTEM_ROOT::SYSTEM_ROOT() : itemList_(std::make_unique<_EXPORTER_ITEM_LIST>()) {}

SYSTEM_ROOT::~SYSTEM_ROOT() = default;

std::unique_ptr<SYSTEM_ROOT> SYSTEM_ROOT::Create() { return std::unique_ptr<SYSTEM_ROOT>(new SYSTEM_ROOT()); }

std::unique_ptr<SYSTEM_ROOT> SYSTEM_ROOT::Clone(const SYSTEM_ROOT& other) {
  if (!other.saver_) return nullptr;
  std::unique_ptr<SYSTEM_ROOT> clone(new SYSTEM_ROOT());
  clone->platformId_ = other.platformId_;
  clone->platformFlag_ = other.platformFlag_;
  clone->bigEndian_ = other.bigEndian_;
  clone->setLayout(other.layoutNumber_);
  clone->includeFolders_ = other.includeFolders_;
  clone->globalDefines_ = other.globalDefines_;
  clone->sourceFolders_ = other.sourceFolders_;
  clone->observer_ = other.observer_;
  std::strcpy(clone->forcedInclude_, other.forcedInclude_);
  std::strcpy(clone->root_, other.root_);
  return clone;
}

void SYSTEM_ROOT::setLayout(int number) {
  const fs::object_saver::LayoutTable* table = fs::object_saver::layoutTable(number);
  if (!table) return;
  saver_ = std::make_unique<fs::object_saver::ObjectSaver>(*table);
  layoutNumber_ = number;
}

bool SYSTEM_ROOT::ConfigureReader(_GSF_TEXT_READER* reader) {
  reader->SetIncludeObserver(observer_);
  if (const char* define = PlatformDefine(platformId_)) reader->Define(define, nullptr);
  for (int i = 0; i < globalDefines_.Count(); ++i) {
    std::int32_t argumentCount = 0;
    const char* body = nullptr;
    const fs::TEXT_MACRO* macro = globalDefines_.GetMacro(i, &argumentCount, &body);
    if (!macro) continue;
    if (body) reader->DefineMacro(macro->name, argumentCount, body);
    else reader->Define(macro->name, nullptr);
  }
  for (int i = 0; i < includeFolders_.Count(); ++i)
    if (!reader->AddIncludeDir(includeFolders_.GetAt(i))) return false;
  return forcedInclude_[0] == 0 || reader->PushInclude(forcedInclude_);
}

bool SYSTEM_ROOT::SetForcedInclude(const char* file, const char* currentFile) {
  return file && resolveBeside(forcedInclude_, file, currentFile);
}

bool SYSTEM_ROOT::AddIncludeFolder(const char* folder, const char* currentFile) {
  return addFolder(&includeFolders_, folder, currentFile);
}

bool SYSTEM_ROOT::AddSourceFolder(const char* folder, const char* currentFile) {
  return addFolder(&sourceFolders_, folder, currentFile);
}

bool SYSTEM_ROOT::FindSourceFile(const char* name, char* result) const {
  if (!name || !fitsPath(name)) return false;
  return sourceFolders_.FindFile(result, name, true);
}

void SYSTEM_ROOT::AddGlobalDefine(const char* name) {
  if (name) globalDefines_.Define(name, "", -1);
}

bool SYSTEM_ROOT::SetDataFolderRoot(const char* folder) {
  if (!folder || root_[0] != 0 || !fitsPath(folder)) return false;
  std::strcpy(root_, folder);
  return true;
}

const char* SYSTEM_ROOT::FindDataFolder(const char* name) const {
  if (!name) return nullptr;
  auto found = dataFolders_.find(name);
  return found == dataFolders_.end() ? nullptr : found->second.c_str();
}

bool SYSTEM_ROOT::ResolveDataFolder(const char* name, char* result) const {
  const char* folder = FindDataFolder(name);
  if (!folder) return false;
  if (root_[0] == 0) {
    std::strcpy(result, folder);
    return true;
  }
  return vel::path::combine(result, root_, folder);
}

bool SYSTEM_ROOT::AddDataFolder(const char* name, const char* folder) {
  if (!name || !folder || !fitsPath(folder)) return false;
  return dataFolders_.emplace(name, folder).second;
}

bool SYSTEM_ROOT::SetPlatform(const char* name) {
  if (!name) return false;
  for (const PlatformEntry& entry : kPlatforms) {
    if (strcasecmp(entry.name, name) != 0) continue;
    platformId_ = entry.id;
    platformFlag_ = entry.flag;
    bigEndian_ = entry.bigEndian;
    setLayout(entry.layout);
    return true;
  }
  platformId_ = 0;
  return false;
}

GSF_FILE* SYSTEM_ROOT::NewItem(GSF_FILE* parent) {
  items_.push_back(std::make_unique<GSF_FILE>());
  GSF_FILE* item = items_.back().get();
  itemList_->Attach(item);
  if (parent) parent->AddChild(item);
  return item;
}

GSF_FILE* SYSTEM_ROOT::FindItem(const char* name, const char* sourceFile, const char* section,
                                const char* outputFile) const {
  for (const auto& item : items_)
    if (itemMatches(*item, name, sourceFile, section, outputFile)) return item.get();
  return nullptr;
}

int SYSTEM_ROOT::CountItems(const char* name, const char* sourceFile, const char* section,
                            const char* outputFile) const {
  int count = 0;
  for (const auto& item : items_) count += itemMatches(*item, name, sourceFile, section, outputFile);
  return count;
}

GSF_FILE* SYSTEM_ROOT::GetItem(int index) const { return itemList_->GetAt(index); }

const char* SYSTEM_ROOT::GetPlatformName() const {
  return platformId_ >= 1 && platformId_ <= 10 ? kPlatformNames[platformId_ - 1] : nullptr;
}

}  // namespace gsf2
