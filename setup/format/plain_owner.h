#pragma once

#include <map>
#include <string>

#include "fs/text/search_path_list.h"
#include "setup/format/gsf_owner.h"

namespace gsf2 {

// An owner of setup files read on their own, as the gsf tool and the tests
// read them: include folders and a forced include, data folders, and source
// files looked up as the path given.
class PlainOwner : public GSF_OWNER {
 public:
  static constexpr int kFolderNameCapacity = 32;

  bool ConfigureReader(_GSF_TEXT_READER* reader) override;
  bool SetForcedInclude(const char* file, const char* currentFile) override;
  const char* GetForcedInclude() const override { return forcedInclude_; }
  bool AddIncludeFolder(const char* folder, const char* currentFile) override;

  const char* GetDataFolderRoot() const override { return root_; }
  bool SetDataFolderRoot(const char* folder) override;
  const char* FindDataFolder(const char* name) const override;
  bool AddDataFolder(const char* name, const char* folder) override;

  bool FindSourceFile(const char* name, char* result) const override;

  const fs::SEARCH_PATH_LIST& GetIncludeFolders() const { return includeFolders_; }

 private:
  char forcedInclude_[kPathCapacity] = {};
  char root_[kPathCapacity] = {};
  fs::SEARCH_PATH_LIST includeFolders_;
  // Keyed by the name cut to kFolderNameCapacity - 1 characters.
  std::map<std::string, std::string> dataFolders_;
};

}  // namespace gsf2
