/*
 * Reads a text file of dotted sections into a list of section objects, finds, adds and removes
 * them by kind and name, and writes them back. ReadFile and ReadFromReader open a reader and pass
 * it to Read, which looks each keyword up in a table of kinds and lets that kind's function read
 * the body; Write takes the comment blocks from the same table. The document owns its sections and
 * deletes them on removal or in its destructor. Failures come back as false, and sections read
 * before one stay in the list.
 */
#include "setup/format/gsf_document.h"

#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/vel/path.h"
#include "fs/streams/open_flags.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_owner.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/header_section.h"
#include "setup/format/setup_section.h"
#include "setup/format/text_section.h"

namespace gsf2 {

namespace {

constexpr int kKeywordCapacity = 32;
constexpr char kFileHead[] = "//\n// Zendrik Studio Game Setup Format version 2.0\n//\n";
constexpr char kFileTail[] = "\n//\n// End of file\n//\n";

using SectionReader = GSF_SECTION* (*)(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader, int headerArgument);

// The section kinds: the keyword after the dot, the bit of the read mask, the
// comment block before the section in a written file, and the reader. A kind
// without a reader is known and skipped, but cannot be read.
struct SectionKind {
  const char* keyword;
  int kind;
  std::uint32_t maskBit;
  const char* comment;
  SectionReader read;
};

// The dialog items live above the format, beside the window toolkit; their
// library puts its reader here.
GSF_DOCUMENT::DialogReader gDialogReader = nullptr;

// Keywords and kinds are each unique here, so the order of the rows does not affect a lookup. The
// Dialog row calls through gDialogReader without a test, which is why Read checks the pointer
// first. A new kind needs a row here, and a branch in add() if it is to be created empty.
const SectionKind kSectionKinds[] = {
    {"Header", GSF_SECTION_HEADER, GSF_READ_HEADER, "\n//\n// Header section\n//\n",
     [](GSF_OWNER* o, fs::FILE_TEXT_READER* r, int a) -> GSF_SECTION* { return HEADER_SECTION::Read(o, r, a); }},
    {"Setup", GSF_SECTION_SETUP, GSF_READ_SETUP, "\n//\n// Setup section\n//\n",
     [](GSF_OWNER* o, fs::FILE_TEXT_READER* r, int) -> GSF_SECTION* { return SETUP_SECTION::Read(o, r); }},
    {"Dialog", GSF_SECTION_DIALOG, GSF_READ_DIALOG, "\n//\n// Dialog section\n//\n",
     [](GSF_OWNER* o, fs::FILE_TEXT_READER* r, int) -> GSF_SECTION* { return gDialogReader(o, r); }},
    {"Text", GSF_SECTION_TEXT, GSF_READ_TEXT, "\n//\n// Text section\n//\n",
     [](GSF_OWNER* o, fs::FILE_TEXT_READER* r, int) -> GSF_SECTION* { return TEXT_SECTION::Read(o, r); }},
};

// Case is ignored, so ".setup" and ".Setup" are the same section kind.
const SectionKind* kindOfWord(const char* word) {
  for (const SectionKind& k : kSectionKinds)
    if (cstl::compareNoCase(word, k.keyword) == 0) return &k;
  return nullptr;
}

const SectionKind* kindOf(int kind) {
  for (const SectionKind& k : kSectionKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The terminating null needs a place too, so a text of exactly kPathCapacity characters is
// refused. strnlen also stops there and does not scan a longer text to its end.
bool pathFits(const char* path) { return path && strnlen(path, GSF_DOCUMENT::kPathCapacity) < GSF_DOCUMENT::kPathCapacity; }

void reportLongPath(vel::OUTPUT* messages) {
  if (messages) messages->Print(vel::MSG_ERROR, "Setup file path is longer than 259 characters");
}

}  // namespace

GSF_DOCUMENT::GSF_DOCUMENT(GSF_OWNER* owner, const char* path) : owner_(owner) {
  // A document without a path can still be read with ReadFromReader and saved with WriteTo.
  if (!path) return;
  if (!pathFits(path)) {
    // A constructor cannot return a failure, so the flag makes ReadFile and WriteFile report it
    // later.
    pathTooLong_ = true;
    return;
  }
  std::strcpy(path_, path);
  vel::path::normalizeSeparators(path_, '/');
}

GSF_DOCUMENT::~GSF_DOCUMENT() {
  for (int i = 0; i < sections_.count(); ++i) delete GetSection(i);
}

// On false the document has not taken the section, and the caller still has to delete it.
bool GSF_DOCUMENT::AddSection(GSF_SECTION* section) { return section && sections_.push(section); }

GSF_SECTION* GSF_DOCUMENT::GetSection(int index) const {
  if (index < 0 || index >= sections_.count()) return nullptr;
  return static_cast<GSF_SECTION*>(sections_.at(index));
}

// Counts matches of the kind, and of the name if there is one, starting at 0. With headers at
// positions 0 and 2, n = 1 passes the first, drops to 0 and returns the one at position 2. A null
// name matches any section of the kind if anyName is set and nothing otherwise. A negative n finds
// nothing.
GSF_SECTION* GSF_DOCUMENT::nth(int kind, int n, const char* name, bool anyName) const {
  if (!name && !anyName) return nullptr;
  for (int i = 0; i < sections_.count(); ++i) {
    GSF_SECTION* s = GetSection(i);
    if (s->GetKind() != kind || (name && cstl::compareNoCase(s->GetName(), name) != 0)) continue;
    if (n-- == 0) return s;
  }
  return nullptr;
}

HEADER_SECTION* GSF_DOCUMENT::FindHeaderSection(const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_HEADER, 0, name, false);
  return s ? s->AsHeader() : nullptr;
}

SETUP_SECTION* GSF_DOCUMENT::FindSetupSection(const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_SETUP, 0, name, false);
  return s ? s->AsSetup() : nullptr;
}

GSF_SECTION* GSF_DOCUMENT::FindDialogSection(const char* name) const { return nth(GSF_SECTION_DIALOG, 0, name, false); }

TEXT_SECTION* GSF_DOCUMENT::FindTextSection(const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_TEXT, 0, name, false);
  return s ? s->AsText() : nullptr;
}

HEADER_SECTION* GSF_DOCUMENT::GetHeaderSection(int n, const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_HEADER, n, name, true);
  return s ? s->AsHeader() : nullptr;
}

SETUP_SECTION* GSF_DOCUMENT::GetSetupSection(int n, const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_SETUP, n, name, true);
  return s ? s->AsSetup() : nullptr;
}

// Unlike the header and setup getters, this one and GetTextSection return null for a null name.
GSF_SECTION* GSF_DOCUMENT::GetDialogSection(int n, const char* name) const { return nth(GSF_SECTION_DIALOG, n, name, false); }

TEXT_SECTION* GSF_DOCUMENT::GetTextSection(int n, const char* name) const {
  GSF_SECTION* s = nth(GSF_SECTION_TEXT, n, name, false);
  return s ? s->AsText() : nullptr;
}

// Returns the first section of that kind and name if there is one, so adding the same name twice
// gives the same object. Dialog sections have no branch here and give null, as does a failed
// allocation.
GSF_SECTION* GSF_DOCUMENT::add(int kind, const char* name) {
  if (GSF_SECTION* found = nth(kind, 0, name, false)) return found;
  GSF_SECTION* s = nullptr;
  if (kind == GSF_SECTION_HEADER) s = new (std::nothrow) HEADER_SECTION(owner_, name, nullptr);
  if (kind == GSF_SECTION_SETUP) s = new (std::nothrow) SETUP_SECTION(owner_, name, nullptr);
  if (kind == GSF_SECTION_TEXT) s = new (std::nothrow) TEXT_SECTION(owner_, name, nullptr);
  // The list did not take the section, so it is still owned here.
  if (s && !AddSection(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

HEADER_SECTION* GSF_DOCUMENT::AddHeaderSection(const char* name) {
  GSF_SECTION* s = add(GSF_SECTION_HEADER, name);
  return s ? s->AsHeader() : nullptr;
}

SETUP_SECTION* GSF_DOCUMENT::AddSetupSection(const char* name) {
  GSF_SECTION* s = add(GSF_SECTION_SETUP, name);
  return s ? s->AsSetup() : nullptr;
}

TEXT_SECTION* GSF_DOCUMENT::AddTextSection(const char* name) {
  GSF_SECTION* s = add(GSF_SECTION_TEXT, name);
  return s ? s->AsText() : nullptr;
}

// Succeeds also when nothing matched; only a null name gives false.
bool GSF_DOCUMENT::removeAll(int kind, const char* name) {
  if (!name) return false;
  // Runs backwards, because removeAt() moves the later entries down and a forward loop would step
  // over the one after each removal.
  for (int i = sections_.count() - 1; i >= 0; --i) {
    GSF_SECTION* s = GetSection(i);
    if (s->GetKind() != kind || cstl::compareNoCase(s->GetName(), name) != 0) continue;
    sections_.removeAt(i);
    delete s;
  }
  return true;
}

bool GSF_DOCUMENT::RemoveHeaderSections(const char* name) { return removeAll(GSF_SECTION_HEADER, name); }
bool GSF_DOCUMENT::RemoveSetupSections(const char* name) { return removeAll(GSF_SECTION_SETUP, name); }
bool GSF_DOCUMENT::RemoveDialogSections(const char* name) { return removeAll(GSF_SECTION_DIALOG, name); }
bool GSF_DOCUMENT::RemoveTextSections(const char* name) { return removeAll(GSF_SECTION_TEXT, name); }

// Each pass handles one section. The loop ends with true only at the end of the input with no new
// error; any other way out is false.
bool GSF_DOCUMENT::Read(std::uint32_t mask, int headerArgument, _GSF_TEXT_READER* reader) {
  if (!reader) return false;
  // A document without an owner reads with the reader as it was opened.
  if (owner_ && !owner_->ConfigureReader(reader)) {
    reader->Print(vel::MSG_ERROR, "Can't prepare the reader: an include folder or the forced include was refused");
    return false;
  }
  for (;;) {
    // A directive that fails ends the reader's input too: that is no end of
    // file, and the sections after it would be lost.
    std::uint32_t errors = reader->GetErrorCount();
    if (!reader->ReadLine(true)) {
      usesPreprocessor_ = reader->IsDirectiveSeen();
      // A directive can stop the input without having counted an error. The result below rests on
      // the error count alone, so this message has to count as one.
      if (reader->StoppedByDirective() && reader->GetErrorCount() == errors)
        reader->Print(vel::MSG_ERROR, "Reading stopped by a preprocessor directive");
      return reader->GetErrorCount() == errors;
    }
    if (reader->PeekChar() != '.') {
      reader->Print(vel::MSG_ERROR, "E0400 Dot with keyword expected");
      return false;
    }
    reader->ReadChar();
    char word[kKeywordCapacity];
    if (!reader->ReadKeyword(word, sizeof word)) return false;
    const SectionKind* kind = kindOfWord(word);
    if (!kind) {
      reader->Print(vel::MSG_ERROR, "E0401 Undefined keyword: ", word, ". Header/Setup/Dialog/Text expected");
      return false;
    }
    // An unwanted section must still be read to its end, otherwise the next pass would take a line
    // of its body for a section keyword. With a mask of GSF_READ_SETUP alone, a Header section is
    // counted in skipped_ and passed over.
    if (!(mask & kind->maskBit)) {
      ++skipped_;
      if (!SkipToEnd(reader)) return false;
      continue;
    }
    // Tested after the mask, so a program without a dialog reader can still read files with dialog
    // sections as long as its mask leaves them out.
    if (kind->kind == GSF_SECTION_DIALOG && !gDialogReader) {
      reader->Print(vel::MSG_ERROR, "Can't read a .", kind->keyword, " section here");
      return false;
    }
    GSF_SECTION* section = kind->read(owner_, reader, headerArgument);
    if (!section) return false;
    // Until the push succeeds nobody else owns the section, so a failure deletes it here.
    if (!sections_.push(section)) {
      delete section;
      reader->Print(vel::MSG_ERROR, "Too many sections in GSF file");
      return false;
    }
  }
}

// The pointer is shared by all documents of the program and has to be set before any of them reads
// a dialog section.
void GSF_DOCUMENT::SetDialogReader(DialogReader reader) { gDialogReader = reader; }

bool GSF_DOCUMENT::ReadFile(std::uint32_t mask, int headerArgument, vel::OUTPUT* messages) {
  if (pathTooLong_) {
    reportLongPath(messages);
    return false;
  }
  _GSF_TEXT_READER* reader = _GSF_TEXT_READER::Open(path_, owner_, messages);
  if (!reader) return false;
  bool ok = Read(mask, headerArgument, reader);
  // Closed whether or not reading succeeded, which is why the result is kept in ok first.
  reader->Close();
  return ok;
}

// path_ plays no part here, so a document whose path was too long can still be read this way.
bool GSF_DOCUMENT::ReadFromReader(std::uint32_t mask, int headerArgument, fs::FILE_TEXT_READER* reader) {
  _GSF_TEXT_READER* nested = _GSF_TEXT_READER::OpenNested(reader, owner_);
  if (!nested) return false;
  bool ok = Read(mask, headerArgument, nested);
  nested->Close();
  return ok;
}

// Passes over body lines until another result comes: true if it is the section's end, false for
// anything else.
bool GSF_DOCUMENT::SkipToEnd(fs::FILE_TEXT_READER* reader) {
  for (;;) {
    GSF_SECTION::BodyLine line = GSF_SECTION::nextBodyLine(reader);
    if (line != GSF_SECTION::kBodyLine) return line == GSF_SECTION::kBodyEnd;
  }
}

// A failure midway leaves the output incomplete; WriteTo then abandons the writer.
bool GSF_DOCUMENT::Write(fs::FILE_TEXT_WRITER* writer) {
  if (!writer || !writer->Write(kFileHead)) return false;
  for (int i = 0; i < sections_.count(); ++i) {
    GSF_SECTION* section = GetSection(i);
    const SectionKind* kind = kindOf(section->GetKind());
    if (!kind) {
      writer->Print(vel::MSG_ERROR, "E0402 Undefined section to save");
      return false;
    }
    if (!writer->Write(kind->comment) || !section->Write(writer)) return false;
  }
  return writer->Write(kFileTail);
}

bool GSF_DOCUMENT::WriteFile(vel::OUTPUT* messages) {
  if (pathTooLong_) {
    reportLongPath(messages);
    return false;
  }
  return WriteTo(path_, messages);
}

// Saves under the given path and leaves path_ as it is, so a later WriteFile still goes to the
// document's own path.
bool GSF_DOCUMENT::WriteTo(const char* path, vel::OUTPUT* messages) {
  if (!path) return false;
  if (!pathFits(path)) {
    reportLongPath(messages);
    return false;
  }
  fs::FILE_TEXT_WRITER* writer =
      fs::FILE_TEXT_WRITER::Create(path, fs::OPEN_FILE_SHARE_READ, messages, fs::OPEN_FILE_CREATEALWAYS);
  if (!writer) {
    if (messages) messages->Print(vel::MSG_ERROR, "Can't create ", path);
    return false;
  }
  bool ok = Write(writer);
  if (!ok) writer->Abandon();
  // Close() stands first so that it runs even when ok is false; the other order would skip it. A
  // failing Close() also makes the whole save fail.
  return writer->Close() && ok;
}

}  // namespace gsf2
