/*
 * Keeps the settings used when setup files are read on their own and answers lookups of source
 * files and data folders. Include folders and the forced include are resolved against the file
 * that names them as they are stored, and ConfigureReader later hands them to a reader, so they
 * must be set before it is called. The data folder root and named data folders are kept apart from
 * these and are not overwritten once set.
 */
#include "setup/format/plain_owner.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "setup/format/gsf_text_reader.h"

namespace gsf2 {

namespace {

// A name beginning with '.' is taken from the folder of the file that gave it.
void resolveBeside(char (&out)[GSF_OWNER::kPathCapacity], const char* name, const char* currentFile) {
  cstl::copyStringBounded(out, name, sizeof out);
  if (name[0] != '.' || !currentFile) return;
  char folder[GSF_OWNER::kPathCapacity];
  vel::path::getDirectory(folder, currentFile);
  // If the joined path does not fit, out keeps the name as given. Separators are normalized only
  // for names beginning with '.'.
  if (vel::path::append(folder, name)) cstl::copyStringBounded(out, folder, sizeof out);
  vel::path::normalizeSeparators(out, '/');
}

// Names alike in their first 31 characters give the same key.
std::string folderKey(const char* name) { return std::string(name, strnlen(name, PlainOwner::kFolderNameCapacity - 1)); }

}  // namespace

bool PlainOwner::ConfigureReader(_GSF_TEXT_READER* reader) {
  for (int i = 0; i < includeFolders_.Count(); ++i)
    if (!reader->AddIncludeDir(includeFolders_.GetAt(i))) return false;
  // The forced include is pushed after the folders are added; an empty one counts as not set.
  return forcedInclude_[0] == 0 || reader->PushInclude(forcedInclude_);
}

bool PlainOwner::SetForcedInclude(const char* file, const char* currentFile) {
  if (!file) return false;
  resolveBeside(forcedInclude_, file, currentFile);
  return true;
}

bool PlainOwner::AddIncludeFolder(const char* folder, const char* currentFile) {
  if (!folder || folder[0] == '$') return false;
  char resolved[kPathCapacity];
  resolveBeside(resolved, folder, currentFile);
  return includeFolders_.Add(resolved) >= 0;
}

bool PlainOwner::SetDataFolderRoot(const char* folder) {
  if (!folder || root_[0] != 0) return false;
  cstl::copyStringBounded(root_, folder, sizeof root_);
  return true;
}

const char* PlainOwner::FindDataFolder(const char* name) const {
  if (!name) return nullptr;
  auto found = dataFolders_.find(folderKey(name));
  return found == dataFolders_.end() ? nullptr : found->second.c_str();
}

bool PlainOwner::AddDataFolder(const char* name, const char* folder) {
  if (!name || !folder) return false;
  // emplace keeps the first folder of a name, so a repeat returns false and changes nothing.
  return dataFolders_.emplace(folderKey(name), std::string(folder, strnlen(folder, kPathCapacity - 1))).second;
}

bool PlainOwner::FindSourceFile(const char* name, char* result) const {
  // The length is checked before the copy below: result needs room for kPathCapacity characters,
  // and a longer name is refused.
  if (!name || strnlen(name, kPathCapacity) >= static_cast<std::size_t>(kPathCapacity) ||
      fs::System::IsFileExist(name) != fs::FS_ERROR_NONE)
    return false;
  std::strcpy(result, name);
  return true;
}

}  // namespace gsf2
