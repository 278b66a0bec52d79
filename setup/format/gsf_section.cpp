/*
 * Gives setup file sections their common ground: a name, the place they were read from, casts
 * checked by kind, and line handling for their parsers and writers. A parser takes the optional
 * name first, then calls nextBodyLine until it answers kBodyEnd or kBodyFailed. Writing begins
 * with the dot line, which carries the name in the place it is read from.
 */
#include "setup/format/gsf_section.h"

#include <cstdio>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/header_section.h"
#include "setup/format/setup_section.h"
#include "setup/format/text_section.h"

namespace gsf2 {

GSF_SECTION::GSF_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader) : owner_(owner) {
  if (name) std::snprintf(name_, sizeof name_, "%s", name);
  if (reader) {
    std::snprintf(sourceFile_, sizeof sourceFile_, "%s", reader->GetFileName());
    line_ = reader->GetLine();
  }
}

bool GSF_SECTION::readName(fs::FILE_TEXT_READER* reader, char (&name)[kNameCapacity]) {
  name[0] = 0;
  // A zero character is the end of the line, where a missing name is fine and stays empty.
  return reader->PeekChar() == 0 || reader->ReadKeyword(name, kNameCapacity);
}

HEADER_SECTION* GSF_SECTION::AsHeader() {
  return GetKind() == GSF_SECTION_HEADER ? static_cast<HEADER_SECTION*>(this) : nullptr;
}

SETUP_SECTION* GSF_SECTION::AsSetup() {
  return GetKind() == GSF_SECTION_SETUP ? static_cast<SETUP_SECTION*>(this) : nullptr;
}

TEXT_SECTION* GSF_SECTION::AsText() { return GetKind() == GSF_SECTION_TEXT ? static_cast<TEXT_SECTION*>(this) : nullptr; }

GSF_SECTION::BodyLine GSF_SECTION::nextBodyLine(fs::FILE_TEXT_READER* reader) {
  if (!reader->ReadLine(true)) {
    reader->Print(vel::MSG_ERROR, "E0403 Expecting .End directive, but end of file found");
    return kBodyFailed;
  }
  // The dot is only peeked at, so a body line is handed on with its first character unread.
  if (reader->PeekChar() != '.') return kBodyLine;
  reader->ReadChar();
  char word[kNameCapacity];
  if (!reader->ReadKeyword(word, sizeof word)) return kBodyFailed;
  if (cstl::compareNoCase(word, "End") == 0) return kBodyEnd;
  reader->Print(vel::MSG_ERROR, "E0404 .End keyword expected");
  return kBodyFailed;
}

bool GSF_SECTION::writeDotLine(fs::FILE_TEXT_WRITER* writer, const char* keyword) const {
  return writer->Write(keyword) && (name_[0] == 0 || (writer->Write(" ") && writer->Write(name_))) &&
         writer->Write("\n");
}

}  // namespace gsf2
