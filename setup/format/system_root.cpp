/*
 * Gathers the settings that setup files are read with, loads the files they refer to and keeps the
 * items built from them. A caller sets platform, folders and defines first; ConfigureReader then
 * hands the defines, include folders and forced include to a reader. LoadReferences walks a
 * document's header sections and, for a named file, goes through BesideReferencing, ResolvePath
 * and GetDocument before it recurses into the result. ResolvePath and GetDocument remember what
 * they found, so a path already loaded is not read again. Items are made by NewItem and searched
 * by their fields, independent of that walk.
 */
#include "setup/format/system_root.h"

#include <strings.h>

#include <cstring>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/vel/output.h"
#include "core/vel/path.h"
#include "fs/objsaver/layout_table.h"
#include "fs/objsaver/object_saver.h"
#include "setup/format/exporter_item_list.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/header_section.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/referenced_path.h"

namespace gsf2 {

namespace {

struct PlatformEntry {
  const char* name;
  // Spellings of one platform share an id. The id minus one indexes kPlatformNames and
  // kPlatformDefines, so a new id needs an entry in both arrays and a wider range test in
  // PlatformDefine and GetPlatformName.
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
  // The length must stay below the capacity to leave room for the terminator. strnlen stops
  // counting at the capacity, so an overlong string is not scanned to its end.
  return strnlen(path, GSF_OWNER::kPathCapacity) < static_cast<std::size_t>(GSF_OWNER::kPathCapacity);
}

// A name beginning with '.' is taken from the folder of the file that gave
// it. A cut path names another file, so one that does not fit is refused.
bool resolveBeside(char (&out)[GSF_OWNER::kPathCapacity], const char* name, const char* currentFile) {
  // Each refusal comes before out is written, so a failed call leaves the caller's buffer,
  // forcedInclude_ for instance, as it was.
  if (!fitsPath(name)) return false;
  if (name[0] != '.' || !currentFile) {
    std::strcpy(out, name);
    return true;
  }
  char folder[GSF_OWNER::kPathCapacity];
  if (!fitsPath(currentFile) || !vel::path::getDirectory(folder, currentFile) || !vel::path::append(folder, name))
    return false;
  std::strcpy(out, folder);
  // Only a joined path gets its separators turned into slashes; a name copied as given keeps its
  // own.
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

// Folds case and separators so that Cars\A.GSF and cars/a.gsf give one key and so reach one
// document.
std::string documentKey(const char* path) {
  std::string key(path);
  for (char& c : key) c = c == '\\' ? '/' : cstl::foldAscii(c);
  return key;
}

void report(vel::OUTPUT* messages, std::uint32_t level, const std::string& text) {
  // Callers may pass no output; the message is then dropped and the failure shows only in their
  // return value.
  if (messages) messages->Print(level, text.c_str());
}

bool addFolder(fs::SEARCH_PATH_LIST* list, const char* folder, const char* currentFile) {
  char resolved[GSF_OWNER::kPathCapacity];
  // A folder beginning with '$' is refused outright, before any attempt to resolve it.
  if (!folder || folder[0] == '$' || !resolveBeside(resolved, folder, currentFile)) return false;
  return list->Add(resolved) >= 0;
}

}  // namespace

std::string BesideReferencing(const char* name, const char* referencingFile) {
  if (name[0] != '.' || (name[1] != '/' && name[1] != '\\') || !fitsPath(referencingFile)) return name;
  char folder[GSF_OWNER::kPathCapacity];
  if (!vel::path::getDirectory(folder, referencingFile) || !vel::path::append(folder, name)) return name;
  return folder;
}

// Id 3 takes entry 2, __PC__, and ids 5 and 6 both give __PSP__. Id 0, which a failed SetPlatform
// leaves, gives null, and ConfigureReader then adds no platform define.
const char* PlatformDefine(std::int32_t id) { return id >= 1 && id <= 10 ? kPlatformDefines[id - 1] : nullptr; }

SYSTEM_ROOT::SYSTEM_ROOT() : itemList_(std::make_unique<_EXPORTER_ITEM_LIST>()) {}

// Defined here because the header only forward declares the document, item, list and object saver
// types, and unique_ptr needs them complete to delete them.
SYSTEM_ROOT::~SYSTEM_ROOT() = default;

std::unique_ptr<SYSTEM_ROOT> SYSTEM_ROOT::Create() { return std::unique_ptr<SYSTEM_ROOT>(new SYSTEM_ROOT()); }

std::unique_ptr<SYSTEM_ROOT> SYSTEM_ROOT::Clone(const SYSTEM_ROOT& other) {
  // The test is on the saver, not the id: after a known platform and then an unknown name the id
  // is 0, yet the saver remains and the clone is made. Loaded documents, resolved paths and items
  // are not carried over.
  if (!other.saver_) return nullptr;
  std::unique_ptr<SYSTEM_ROOT> clone(new SYSTEM_ROOT());
  clone->platformId_ = other.platformId_;
  clone->platformFlag_ = other.platformFlag_;
  clone->bigEndian_ = other.bigEndian_;
  // Builds the clone a saver of its own from the same layout table, as a unique_ptr cannot be
  // shared.
  clone->setLayout(other.layoutNumber_);
  clone->includeFolders_ = other.includeFolders_;
  clone->globalDefines_ = other.globalDefines_;
  clone->sourceFolders_ = other.sourceFolders_;
  // Copies only the pointer, so both systems use one observer, which has to outlive its use by
  // either.
  clone->observer_ = other.observer_;
  std::strcpy(clone->forcedInclude_, other.forcedInclude_);
  std::strcpy(clone->root_, other.root_);
  return clone;
}

void SYSTEM_ROOT::setLayout(int number) {
  const fs::object_saver::LayoutTable* table = fs::object_saver::layoutTable(number);
  // An unknown number leaves the present saver and number in place. A known one destroys the old
  // saver, so a pointer taken earlier from GetObjectSaver must not be used after a platform
  // change.
  if (!table) return;
  saver_ = std::make_unique<fs::object_saver::ObjectSaver>(*table);
  layoutNumber_ = number;
}

// Order matters: the defines and include folders are in place before the forced include is pushed.
// A false return can leave the reader partly configured, as nothing already added is taken back.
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
  // The root can be set only while it is empty; a later call is refused and the first root stays.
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
    // AddDataFolder refuses a folder that does not fit, so this copy stays within the
    // kPathCapacity characters the caller's buffer must hold.
    std::strcpy(result, folder);
    return true;
  }
  return vel::path::combine(result, root_, folder);
}

bool SYSTEM_ROOT::AddDataFolder(const char* name, const char* folder) {
  if (!name || !folder || !fitsPath(folder)) return false;
  // emplace keeps the first folder registered under a name and reports a repeat as false. Names
  // are compared exactly, case included.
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
  // The flag and byte order stay from the last known platform along with the saver; the cleared id
  // makes GetPlatformName return null.
  platformId_ = 0;
  return false;
}

GSF_DOCUMENT* SYSTEM_ROOT::FindDocument(const char* path) const {
  if (!path) return nullptr;
  auto found = documents_.find(documentKey(path));
  return found == documents_.end() ? nullptr : found->second;
}

GSF_DOCUMENT* SYSTEM_ROOT::GetDocument(const char* path, std::uint32_t mask, vel::OUTPUT* messages) {
  if (!path) return nullptr;
  // A document already loaded is returned whatever mask is asked for now: the mask of the first
  // read decides which sections it holds.
  if (GSF_DOCUMENT* found = FindDocument(path)) return found;
  auto owned = ownedDocuments_.find(path);
  if (owned == ownedDocuments_.end()) {
    auto document = std::make_unique<GSF_DOCUMENT>(this, path);
    // A document that fails to read is not stored, so the next request for the same path tries the
    // file again.
    if (!document->ReadFile(mask, 1, messages)) return nullptr;
    owned = ownedDocuments_.emplace(path, std::move(document)).first;
  }
  documents_[documentKey(path)] = owned->second.get();
  return owned->second.get();
}

std::string SYSTEM_ROOT::ResolvePath(const char* name) {
  if (!name) return {};
  if (name[0] == '*') return name;
  // Hits and misses are both remembered, under the exact spelling of the name. The source folders
  // should therefore be complete before the first lookup, since a name once missed stays empty
  // even if a folder added later holds it.
  auto known = resolvedPaths_.find(name);
  if (known != resolvedPaths_.end()) return known->second;
  char found[kPathCapacity];
  std::string resolved = FindSourceFile(name, found) ? std::string(found) : std::string();
  resolvedPaths_.emplace(name, resolved);
  return resolved;
}

bool SYSTEM_ROOT::LoadReferences(GSF_DOCUMENT* document, const char* sectionName, bool skip, int* referenceCount,
                                 int* nesting, vel::OUTPUT* messages, std::uint32_t mask) {
  if (!document) return false;
  // The outermost call starts at 0, so levels 1 to 50 pass and level 51 fails. Visited sections
  // are not recorded, which makes this limit what ends a cycle running through several files.
  if (*nesting > kMaxNesting) {
    report(messages, vel::MSG_ERROR, kNestingMessage);
    return false;
  }
  const char* section = sectionName ? sectionName : "";
  for (int n = 0; HEADER_SECTION* header = document->GetHeaderSection(n, section); ++n) {
    for (int d = 0; d < header->GetDirectiveCount(); ++d) {
      const HEADER_DIRECTIVE* directive = header->GetDirective(d);
      const char* file = nullptr;  // null: the document itself
      const char* followed = nullptr;
      bool followSkipping = false;
      switch (directive->kind) {
        case HEADER_INCLUDE:
          if (!(mask & 0x10) || skip) continue;
          // Catches a section that includes itself through "this". An include that names the
          // document's own file by path is not caught here and runs into the nesting limit
          // instead.
          if (!directive->isFile && cstl::compareNoCase(directive->sectionName, header->GetName()) == 0) {
            report(messages, vel::MSG_ERROR,
                   std::string("Include this - reference to the same section name is not allowed: ") +
                       directive->sectionName);
            return false;
          }
          if (directive->isFile) file = directive->file;
          followed = directive->sectionName;
          break;
        case HEADER_REF:
        case HEADER_LOAD_REF:
        case HEADER_EXPORT_REF:
        case HEADER_DELAY_REF:
          // Ref answers to 0x20, the other three kinds to 0x40. With skip set nothing is counted
          // or followed, so the whole call does no more than pass over the directives.
          if (!(mask & (directive->kind == HEADER_REF ? 0x20u : 0x40u)) || skip) continue;
          // Counted before the target is looked at, so a Null target adds to the count although
          // there is nothing to load. Includes are not counted.
          ++*referenceCount;
          if (directive->targetKind == TARGET_NULL) continue;
          if (directive->targetKind == TARGET_FILE) file = directive->targetFile;
          else followSkipping = cstl::compareNoCase(directive->targetId, header->GetName()) == 0;
          followed = directive->targetId;
          break;
        default:
          continue;
      }
      GSF_DOCUMENT* next = document;
      std::string path = document->GetPath();
      if (file) {
        std::string name = BesideReferencing(file, document->GetPath());
        path = ResolvePath(name.c_str());
        if (path.empty()) {
          report(messages, vel::MSG_ERROR,
                 "Can't find file " + name + " referenced from " + directive->sourceFile + "(" +
                     std::to_string(directive->line) + ")");
          return false;
        }
        // Reads all three kinds, not just headers, because the stored document also serves later
        // requests and those do not read it again. The walk's own mask selects directives and is
        // not a read mask.
        next = GetDocument(path.c_str(), GSF_READ_HEADER | GSF_READ_SETUP | GSF_READ_TEXT, messages);
        if (!next) {
          report(messages, vel::MSG_ERROR, "An error occured during loading the file " + path);
          return false;
        }
      }
      ++*nesting;
      bool ok = LoadReferences(next, followed, followSkipping, referenceCount, nesting, messages, mask);
      // Lowered before the result is tested, so the caller's counter is back at its starting value
      // on failure too.
      --*nesting;
      if (!ok) {
        // Each level adds its own line on the way out, so the messages trace the chain from the
        // innermost reference to the outermost.
        report(messages, vel::MSG_ERROR,
               "An error occured during loading references from file " + path + "; section name: " + followed);
        return false;
      }
    }
  }
  return true;
}

std::vector<GSF_DOCUMENT*> SYSTEM_ROOT::GetDocuments() const {
  std::vector<GSF_DOCUMENT*> all;
  for (const auto& entry : documents_) all.push_back(entry.second);
  return all;
}

GSF_FILE* SYSTEM_ROOT::NewItem(GSF_FILE* parent) {
  // Each item is allocated on its own, so the pointers held by the list, the parent and callers
  // stay valid as the vector grows.
  items_.push_back(std::make_unique<GSF_FILE>());
  GSF_FILE* item = items_.back().get();
  itemList_->Attach(item);
  if (parent) parent->AddChild(item);
  return item;
}

GSF_FILE* SYSTEM_ROOT::FindItem(const char* name, const char* sourceFile, const char* section,
                                const char* outputFile) const {
  // Scans the items themselves instead of asking the list, because the list looks up complete keys
  // and cannot leave a field open.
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
  // Gives one spelling per id, whatever name was set: WIN32 comes back as PC, and PSP_MW as
  // PSP-MW.
  return platformId_ >= 1 && platformId_ <= 10 ? kPlatformNames[platformId_ - 1] : nullptr;
}

}  // namespace gsf2
