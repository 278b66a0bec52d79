/*
 * Turns the body of a .Text section into one string and writes it back. Read takes the name, then
 * gathers lines from nextBodyLine until the end directive, and hands the section to the caller
 * only once its text is stored; the failures after the section is created share the delete at the
 * bottom.
 */
#include "setup/format/text_section.h"

#include <cstring>
#include <new>
#include <string>

#include "core/log/log_level.h"
#include "datacompile/block/block.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"

namespace gsf2 {

TEXT_SECTION::TEXT_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader)
    : GSF_SECTION(owner, name, reader) {}

TEXT_SECTION::~TEXT_SECTION() { datacompile::freeBlock(text_); }

TEXT_SECTION* TEXT_SECTION::Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader) {
  char name[kNameCapacity];
  if (!readName(reader, name)) return nullptr;
  auto* section = new (std::nothrow) TEXT_SECTION(owner, name, reader);
  if (!section) return nullptr;
  std::string text;
  for (;;) {
    BodyLine line = nextBodyLine(reader);
    if (line == kBodyEnd) {
      section->text_ = datacompile::copyString(text.c_str());
      if (section->text_) return section;
      break;
    }
    if (line == kBodyFailed) break;
    // Written back, such a line would read as a preprocessor directive.
    if (reader->PeekChar() == '#') {
      reader->Print(vel::MSG_ERROR, "A text line cannot begin with '#'");
      break;
    }
    // The line whole, its leading blanks kept.
    const char* whole = reader->GetLineBuffer();
    // The 1 counts the line end, and >= keeps a place for the terminator: 8100 + 90 + 1 = 8191
    // passes, 8192 does not.
    if (text.size() + std::strlen(whole) + 1 >= static_cast<std::size_t>(kTextCapacity)) {
      reader->Print(vel::MSG_ERROR, "E0414 .Text section too long (max ", kTextCapacity, " characters", nullptr);
      break;
    }
    text.append(whole).push_back('\n');
  }
  delete section;
  return nullptr;
}

bool TEXT_SECTION::Write(fs::FILE_TEXT_WRITER* writer) {
  if (!writer) return false;
  // Stored text already ends its last line, so the leading line end adds a blank line, which
  // reading drops.
  return writeDotLine(writer, ".Text") && (!text_ || writer->Write(text_)) && writer->Write("\n.End // Text section\n");
}

}  // namespace gsf2
