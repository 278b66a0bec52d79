#pragma once

#include <cstdint>

#include "core/cstl/ptr_array.h"
#include "setup/format/gsf_section.h"

namespace vel {
class OUTPUT;
}

namespace gsf2 {

enum HEADER_DIRECTIVE_KIND : std::int32_t {
  HEADER_COMMENT = 0,
  HEADER_DEPEND = 1,
  HEADER_INCLUDE = 2,
  HEADER_REF = 3,
  HEADER_LOAD_REF = 4,
  HEADER_EXPORT_REF = 5,
  HEADER_DELAY_REF = 6,
  HEADER_FORCE_OUTPUT = 7,
  HEADER_DATA_FOLDER_ROOT = 8,
  HEADER_DATA_FOLDER = 9,
};

enum HEADER_TARGET_KIND : std::int32_t { TARGET_NULL = 0, TARGET_THIS = 1, TARGET_FILE = 2 };
enum HEADER_OUTPUT_KIND : std::int32_t { OUTPUT_NONE = 0, OUTPUT_SELF = 1, OUTPUT_PRIMARY = 2, OUTPUT_FILE = 3 };

// One directive of a ".Header" section; the fields its kind does not use stay zero.
struct HEADER_DIRECTIVE {
  static constexpr int kNameCapacity = 128;
  static constexpr int kPathCapacity = 260;
  static constexpr int kCommentLimit = 256;

  std::int32_t kind;
  // Comment.
  char text[kPathCapacity];
  // Depend and the references.
  char itemName[kNameCapacity];
  char itemId[kNameCapacity];
  // Include: the file (empty for "this"), isFile and the section name.
  char file[kPathCapacity];
  std::int32_t isFile;
  char sectionName[kNameCapacity];
  // References; ForceOutput uses the output kind and file.
  std::int32_t targetKind;
  std::int32_t outputKind;
  std::uint8_t noShare;
  char targetFile[kPathCapacity];
  char targetId[kNameCapacity];
  char outputFile[kPathCapacity];
  std::int32_t deepNoShareId;
  std::uint8_t generateUnique;
  // DataFolderRoot (with its flag set) and DataFolder, the folder as the file gave it.
  char folder[kPathCapacity];
  char folderName[kNameCapacity];
  std::uint8_t rootFlag;
  // Where the directive was read.
  char sourceFile[kPathCapacity];
  std::int32_t line;
};

// A ".Header" section: directives about the file as a whole, in file order.
class HEADER_SECTION : public GSF_SECTION {
 public:
  HEADER_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader);
  ~HEADER_SECTION() override;

  // The body after the keyword "Header" up to ".End"; null after a failure,
  // which the reader has reported. The header argument is not used.
  static HEADER_SECTION* Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader, int headerArgument);

  int GetKind() const override { return GSF_SECTION_HEADER; }
  bool Write(fs::FILE_TEXT_WRITER* writer) override;

  int GetDirectiveCount() const { return directives_.count(); }
  const HEADER_DIRECTIVE* GetDirective(int position) const;
  // The file of the n-th Include, or null.
  const char* GetIncludeFile(int n) const;
  // Appends a copy.
  bool AddDirective(const HEADER_DIRECTIVE& record);
  bool RemoveDirective(int position);

  // True when not enabled or the owner finds the file; a path beginning with
  // "./" or ".\" is taken from the folder of the reader's current file.
  static bool CheckIncludeFile(fs::FILE_TEXT_READER* reader, const char* path, bool enabled, const GSF_OWNER* owner);
  // The folder registered under the name into a buffer of 260 characters;
  // empty when there is none.
  static void GetDataFolder(const GSF_OWNER* owner, const char* name, char* buffer);
  static const char* GetDataFolderRoot(const GSF_OWNER* owner);

 private:
  bool readDirective(fs::FILE_TEXT_READER* reader);
  bool append(HEADER_DIRECTIVE* record);

  cstl::PtrArray directives_;
};

}  // namespace gsf2
