#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/text/search_path_list.h"
#include "fs/text/text_macro_table.h"
#include "setup/format/gsf_owner.h"

namespace fs {
class INCLUDE_OBSERVER;
}
namespace fs::object_saver {
class ObjectSaver;
}

namespace vel {
class OUTPUT;
}

namespace gsf2 {

class GSF_DOCUMENT;
class GSF_FILE;
class HEADER_SECTION;
struct HEADER_DIRECTIVE;

// The setup system a tool or the vehicle set-up loads setup files through:
// the folders, defines and forced include every reader it configures gets,
// the folders referenced files are looked for in, the data folders headers
// register, and the platform data is exported for. One thread at a time.
class SYSTEM_ROOT : public GSF_OWNER {
 public:
  static constexpr int kFolderNameCapacity = 128;
  class _EXPORTER_ITEM_LIST;

  ~SYSTEM_ROOT() override;
  SYSTEM_ROOT(const SYSTEM_ROOT&) = delete;
  SYSTEM_ROOT& operator=(const SYSTEM_ROOT&) = delete;

  static std::unique_ptr<SYSTEM_ROOT> Create();
  // The other's settings without its data folders; null when the other has
  // no platform.
  static std::unique_ptr<SYSTEM_ROOT> Clone(const SYSTEM_ROOT& other);

  bool ConfigureReader(_GSF_TEXT_READER* reader) override;
  bool SetForcedInclude(const char* file, const char* currentFile) override;
  const char* GetForcedInclude() const override { return forcedInclude_; }
  bool AddIncludeFolder(const char* folder, const char* currentFile) override;
  bool AddSourceFolder(const char* folder, const char* currentFile);
  void SetSourceFolders(const fs::SEARCH_PATH_LIST& folders) { sourceFolders_ = folders; }
  // Slot for slot: both empty or the same text.
  bool SameSourceFolders(const fs::SEARCH_PATH_LIST& folders) const { return sourceFolders_ == folders; }
  bool FindSourceFile(const char* name, char* result) const override;
  void AddGlobalDefine(const char* name);
  void SetIncludeObserver(fs::INCLUDE_OBSERVER* observer) { observer_ = observer; }

  const char* GetDataFolderRoot() const override { return root_; }
  bool SetDataFolderRoot(const char* folder) override;
  const char* FindDataFolder(const char* name) const override;
  // The registered folder, joined to the root when one is set, into
  // kPathCapacity characters.
  bool ResolveDataFolder(const char* name, char* result) const;
  bool AddDataFolder(const char* name, const char* folder) override;

  // Unknown names clear the platform id and keep the object saver.
  bool SetPlatform(const char* name);
  // Null without a platform.
  const char* GetPlatformName() const;
  std::int32_t GetPlatformId() const { return platformId_; }
  fs::object_saver::ObjectSaver* GetObjectSaver() const { return saver_.get(); }
  // 1 to 9; 0 without an object saver.
  int GetLayoutNumber() const { return layoutNumber_; }
  bool IsBigEndian() const { return bigEndian_ != 0; }

  // The most references the walk follows one inside another.
  static constexpr int kMaxNesting = 50;

  // The document of that path, read on first use with the kind mask; null
  // when it cannot be read.
  GSF_DOCUMENT* GetDocument(const char* path, std::uint32_t mask, vel::OUTPUT* messages);
  // Never reads a file; case and separator style aside.
  GSF_DOCUMENT* FindDocument(const char* path) const;
  // A name beginning with '*' as it is, else the first existing file among
  // the source folders, then the name itself; empty when none exists.
  std::string ResolvePath(const char* name);
  // Loads every file the document's headers of that section name include or
  // reference (mask 0x10 Include, 0x20 Ref, 0x40 the other references), and
  // theirs in turn; false at the first that cannot be found or loaded.
  bool LoadReferences(GSF_DOCUMENT* document, const char* sectionName, bool skip, int* referenceCount,
                      int* nesting, vel::OUTPUT* messages, std::uint32_t mask);

  // Builds the item graph: one item per referenced section, from the
  // document's unnamed ".Header" sections. Reads no file: the files must be
  // loaded before, by the reference walk for instance. False when a primary
  // item exists already or a directive failed; what was made stays.
  bool LoadPrimary(vel::OUTPUT* messages, GSF_DOCUMENT* primary);
  // Null before LoadPrimary.
  GSF_FILE* GetPrimaryItem() const { return primary_; }
  // The documents loaded so far, in the order of their folded paths.
  std::vector<GSF_DOCUMENT*> GetDocuments() const;

  // A new empty item, owned by the system and filed in its list; appended to
  // the parent's children when one is given.
  GSF_FILE* NewItem(GSF_FILE* parent);
  // The first item in creation order whose given fields (null: any) all
  // match without regard to case, or null.
  GSF_FILE* FindItem(const char* name, const char* sourceFile, const char* section, const char* outputFile) const;
  int CountItems(const char* name, const char* sourceFile, const char* section, const char* outputFile) const;
  // Null outside creation order.
  GSF_FILE* GetItem(int index) const;
  const _EXPORTER_ITEM_LIST& GetItemList() const { return *itemList_; }

  const fs::SEARCH_PATH_LIST& GetIncludeFolders() const { return includeFolders_; }
  const fs::SEARCH_PATH_LIST& GetSourceFolders() const { return sourceFolders_; }
  const fs::TEXT_MACRO_TABLE& GetGlobalDefines() const { return globalDefines_; }

 private:
  SYSTEM_ROOT();
  void setLayout(int number);

  class Processing;
  // Item graph steps; messages go to the output LoadPrimary was given.
  bool processHeaders(GSF_FILE* item, GSF_DOCUMENT* document, const char* section, const std::string& output,
                      std::int32_t uniqueId);
  bool processHeader(GSF_FILE* item, const HEADER_SECTION& header, GSF_DOCUMENT* document, const std::string& output,
                     std::int32_t uniqueId);
  bool depend(GSF_FILE* item, const HEADER_DIRECTIVE& directive);
  bool processRef(GSF_FILE* item, const HEADER_DIRECTIVE& directive, const char* headerName, GSF_DOCUMENT* document,
                  const std::string& output, std::int32_t uniqueId);
  bool loadSections(GSF_FILE* item, GSF_DOCUMENT* document, const char* section, bool included);
  // The document a directive names, as the name is given or as the walk
  // resolved it; never reads a file.
  GSF_DOCUMENT* findReferenced(const std::string& name);
  void tell(std::uint32_t level, const std::string& text) const;

  char forcedInclude_[kPathCapacity] = {};
  char root_[kPathCapacity] = {};
  std::map<std::string, std::string> dataFolders_;
  fs::SEARCH_PATH_LIST includeFolders_;
  fs::TEXT_MACRO_TABLE globalDefines_;
  fs::SEARCH_PATH_LIST sourceFolders_;
  fs::INCLUDE_OBSERVER* observer_ = nullptr;

  std::int32_t platformId_ = 0;
  std::uint8_t platformFlag_ = 0;
  std::int32_t bigEndian_ = 0;
  int layoutNumber_ = 0;
  std::unique_ptr<fs::object_saver::ObjectSaver> saver_;

  std::map<std::string, std::string> resolvedPaths_;
  // Keyed by the path in lower case, every backslash a slash.
  std::map<std::string, GSF_DOCUMENT*> documents_;
  std::map<std::string, std::unique_ptr<GSF_DOCUMENT>> ownedDocuments_;

  // The items go before the list that files them, and both before the
  // documents whose sections they use.
  std::unique_ptr<_EXPORTER_ITEM_LIST> itemList_;
  std::vector<std::unique_ptr<GSF_FILE>> items_;
  GSF_FILE* primary_ = nullptr;
  // The (document, section) pairs whose headers, or whose sections, the
  // item graph is processing, outermost first: a repeat is an Include cycle.
  struct ProcessedPair {
    const GSF_DOCUMENT* document;
    std::string section;
    bool sections;
  };
  std::vector<ProcessedPair> processing_;
  vel::OUTPUT* graphMessages_ = nullptr;
};

// The platform's define for setup readers ("__PC__" for 3), null for ids
// outside 1 to 10.
const char* PlatformDefine(std::int32_t id);

}  // namespace gsf2
