#pragma once

#include <cstdint>

#include "core/cstl/ptr_array.h"

namespace fs {
class FILE_TEXT_READER;
class FILE_TEXT_WRITER;
}  // namespace fs

namespace vel {
class OUTPUT;
}

namespace gsf2 {

class GSF_OWNER;
class GSF_SECTION;
class HEADER_SECTION;
class SETUP_SECTION;
class TEXT_SECTION;
class _GSF_TEXT_READER;

// The bits of a read's kind mask.
enum GSF_READ_MASK : std::uint32_t {
  GSF_READ_HEADER = 1,
  GSF_READ_SETUP = 2,
  GSF_READ_DIALOG = 4,
  GSF_READ_TEXT = 8,
};

// One setup file in memory: its owner, its path and its sections in file
// order. A file is a sequence of sections, each from a line ".Keyword [name]"
// to a line ".End"; blank lines and "//" comments stand anywhere, and the
// file passes through the preprocessor.
class GSF_DOCUMENT {
 public:
  static constexpr int kPathCapacity = 260;

  // A path longer than kPathCapacity - 1 is not kept: reading and writing
  // the document's own file then fail. Separators become '/'.
  GSF_DOCUMENT(GSF_OWNER* owner, const char* path);
  GSF_DOCUMENT(const GSF_DOCUMENT&) = delete;
  GSF_DOCUMENT& operator=(const GSF_DOCUMENT&) = delete;
  ~GSF_DOCUMENT();

  GSF_OWNER* GetOwner() const { return owner_; }
  const char* GetPath() const { return path_; }
  // After a read: whether the text held a preprocessor directive.
  bool UsesPreprocessor() const { return usesPreprocessor_; }
  // The sections the reads so far passed over because the mask left their kind out.
  int GetSkippedCount() const { return skipped_; }

  // Takes the section; false for null or when the array cannot grow.
  bool AddSection(GSF_SECTION* section);
  int GetSectionCount() const { return sections_.count(); }
  GSF_SECTION* GetSection(int index) const;

  // The first section of the kind with that name, letter case aside.
  HEADER_SECTION* FindHeaderSection(const char* name) const;
  SETUP_SECTION* FindSetupSection(const char* name) const;
  GSF_SECTION* FindDialogSection(const char* name) const;
  TEXT_SECTION* FindTextSection(const char* name) const;
  // The n-th of the kind with that name; for headers and setups a null name
  // takes any.
  HEADER_SECTION* GetHeaderSection(int n, const char* name) const;
  SETUP_SECTION* GetSetupSection(int n, const char* name) const;
  GSF_SECTION* GetDialogSection(int n, const char* name) const;
  TEXT_SECTION* GetTextSection(int n, const char* name) const;
  // The first of the kind with that name, else a new empty one appended.
  HEADER_SECTION* AddHeaderSection(const char* name);
  SETUP_SECTION* AddSetupSection(const char* name);
  TEXT_SECTION* AddTextSection(const char* name);
  // Destroys every section of the kind with that name; false for a null name.
  bool RemoveHeaderSections(const char* name);
  bool RemoveSetupSections(const char* name);
  bool RemoveDialogSections(const char* name);
  bool RemoveTextSections(const char* name);

  // Appends the sections of the kinds in the mask (GSF_READ_MASK bits) and
  // skips the others. False at the first fault, which the reader has
  // reported; the sections read before it stay.
  bool Read(std::uint32_t mask, int headerArgument, _GSF_TEXT_READER* reader);
  // The document's own file; false without a message of its own when it
  // cannot be opened.
  bool ReadFile(std::uint32_t mask, int headerArgument, vel::OUTPUT* messages);
  // Continues on another reader's stream, reporting through it.
  bool ReadFromReader(std::uint32_t mask, int headerArgument, fs::FILE_TEXT_READER* reader);
  bool Write(fs::FILE_TEXT_WRITER* writer);
  // Saves atomically: the text goes to a new file beside the target, which
  // replaces the target only when every section was written and the file
  // synced and closed; otherwise the old file stays as it was.
  bool WriteFile(vel::OUTPUT* messages);
  bool WriteTo(const char* path, vel::OUTPUT* messages);
  // The reader of ".Dialog" sections; until one is set they cannot be read.
  using DialogReader = GSF_SECTION* (*)(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader);
  static void SetDialogReader(DialogReader reader);
  // Passes over a section body to its ".End".
  static bool SkipToEnd(fs::FILE_TEXT_READER* reader);

 private:
  GSF_SECTION* nth(int kind, int n, const char* name, bool anyName) const;
  GSF_SECTION* add(int kind, const char* name);
  bool removeAll(int kind, const char* name);

  GSF_OWNER* owner_;
  char path_[kPathCapacity] = {};
  bool pathTooLong_ = false;
  cstl::PtrArray sections_;
  bool usesPreprocessor_ = false;
  int skipped_ = 0;
};

}  // namespace gsf2
