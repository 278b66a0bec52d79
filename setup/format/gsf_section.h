#pragma once

#include <cstdint>

namespace fs {
class FILE_TEXT_READER;
class FILE_TEXT_WRITER;
}  // namespace fs

namespace gsf2 {

class GSF_OWNER;
class HEADER_SECTION;
class SETUP_SECTION;
class TEXT_SECTION;

enum GSF_SECTION_KIND : int {
  GSF_SECTION_HEADER = 0,
  GSF_SECTION_SETUP = 1,
  GSF_SECTION_DIALOG = 2,
  GSF_SECTION_TEXT = 3,
};

// One section of a setup file, from its dot line to its ".End".
class GSF_SECTION {
 public:
  static constexpr int kNameCapacity = 128;
  static constexpr int kSourceCapacity = 260;

  // With a reader the section remembers the reader's file name and line.
  GSF_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader);
  GSF_SECTION(const GSF_SECTION&) = delete;
  GSF_SECTION& operator=(const GSF_SECTION&) = delete;
  virtual ~GSF_SECTION() = default;

  virtual int GetKind() const = 0;
  // The whole section; false when any part of it could not be written.
  virtual bool Write(fs::FILE_TEXT_WRITER* writer) = 0;

  // The section itself when it is of that kind, else null.
  HEADER_SECTION* AsHeader();
  SETUP_SECTION* AsSetup();
  TEXT_SECTION* AsText();

  GSF_OWNER* GetOwner() const { return owner_; }
  const char* GetName() const { return name_; }
  const char* GetSourceFile() const { return sourceFile_; }
  int GetLine() const { return line_; }

 protected:
  friend class GSF_DOCUMENT;
  // The optional name after a section's keyword; false when a word is there
  // but cannot be read (the reader has reported why).
  static bool readName(fs::FILE_TEXT_READER* reader, char (&name)[kNameCapacity]);
  enum BodyLine { kBodyLine, kBodyEnd, kBodyFailed };
  // Moves to the next line of a section body that holds something: a body
  // line, its ".End", or a failure the reader has reported.
  static BodyLine nextBodyLine(fs::FILE_TEXT_READER* reader);
  // The keyword, then the name after a blank when there is one, and the line end.
  bool writeDotLine(fs::FILE_TEXT_WRITER* writer, const char* keyword) const;

 private:
  GSF_OWNER* owner_;
  char name_[kNameCapacity] = {};
  char sourceFile_[kSourceCapacity] = {};
  std::int32_t line_ = 0;
};

}  // namespace gsf2
