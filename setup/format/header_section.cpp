/*
 * Parses the directives of a header section into flat records and writes such records back as
 * text. Read goes line by line: readDirective matches the first word against kKeywords, fills a
 * zeroed record through readBody and stores it in directives_, which owns it. Data folder
 * directives are also registered with the owner while they are read, and a later failure does not
 * undo that. Write runs the other way, choosing referenceLine or directiveLine by kind, and
 * mirrors the syntax the parser reads.
 */
#include "setup/format/header_section.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/vel/path.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_owner.h"

namespace gsf2 {

namespace {

using Reader = fs::FILE_TEXT_READER;
using D = HEADER_DIRECTIVE;

// A quoted name with an optional ":id" is read whole, then cut at its last ':'.
constexpr int kSplitCapacity = 1024;
// Large enough for the longest option word, generate_unique, with its 15 characters and the
// closing zero.
constexpr int kOptionCapacity = 32;
constexpr int kOutputWordCapacity = 10;
constexpr int kKeywordColumn = 12;

struct Keyword {
  const char* word;
  std::int32_t kind;
};

// Words are compared whole and without regard to case, so the order of entries has no effect. A
// new reference kind needs an entry here, because referenceLine turns the result of keywordOf into
// a string without checking for null.
constexpr Keyword kKeywords[] = {
    {"Comment", HEADER_COMMENT},
    {"Ref", HEADER_REF},
    {"DelayRef", HEADER_DELAY_REF},
    {"LoadRef", HEADER_LOAD_REF},
    {"ExportRef", HEADER_EXPORT_REF},
    {"Depend", HEADER_DEPEND},
    {"Include", HEADER_INCLUDE},
    {"ForceOutput", HEADER_FORCE_OUTPUT},
    {"DataFolderRoot", HEADER_DATA_FOLDER_ROOT},
    {"DataFolder", HEADER_DATA_FOLDER},
};

bool is(const char* word, const char* keyword) { return cstl::compareNoCase(word, keyword) == 0; }

const char* keywordOf(std::int32_t kind) {
  for (const Keyword& k : kKeywords)
    if (k.kind == kind) return k.word;
  return nullptr;
}

// Ids generated for "deepnoshare generate_unique", kept apart from the small
// ids files give by hand.
std::int32_t nextUniqueId() {
  // The atomic counter gives parallel readers different numbers. The first id is 1073741824
  // (0x40000000), and the mask keeps the result at or below 0x7FFFFFFF, so it stays positive;
  // after 2^30 ids the numbers repeat.
  static std::atomic<std::uint32_t> counter{0};
  return static_cast<std::int32_t>(0x40000000u | (counter.fetch_add(1) & 0x3FFFFFFFu));
}

bool copyPart(Reader* r, char* out, int capacity, const char* from, std::size_t length) {
  // The closing zero needs a place too: 127 characters fit a capacity of 128, while 128 are
  // refused rather than cut.
  if (length >= static_cast<std::size_t>(capacity)) {
    r->Print(vel::MSG_ERROR, "Identifier is too long");
    return false;
  }
  std::memcpy(out, from, length);
  out[length] = 0;
  return true;
}

// "name" or "name:id" in quotes, cut at the last ':'.
bool readSplit(Reader* r, char* name, int nameCapacity, char* id, int idCapacity) {
  char whole[kSplitCapacity];
  if (!r->ReadString(whole, sizeof whole, "\"\"", false)) return false;
  // The text "a:b:c" gives the name a:b and the id c; with no colon the whole text is the name and
  // the id is emptied.
  const char* colon = std::strrchr(whole, ':');
  std::size_t length = std::strlen(whole);
  if (!colon) return copyPart(r, name, nameCapacity, whole, length) && copyPart(r, id, idCapacity, "", 0);
  return copyPart(r, name, nameCapacity, whole, colon - whole) &&
         copyPart(r, id, idCapacity, colon + 1, whole + length - colon - 1);
}

bool obsoleteOutput(Reader* r) {
  r->Print(vel::MSG_ERROR, "Obsolete syntax. Use $self or $primary to specify output sbf file");
  return false;
}

// "$self", "$primary" or a quoted file.
bool readOutput(Reader* r, D* d) {
  if (r->PeekChar() == '$') {
    r->ReadChar();
    char word[kOutputWordCapacity];
    // A word that cannot be read gets the same message as an unknown one.
    if (!r->ReadKeyword(word, sizeof word)) return obsoleteOutput(r);
    if (is(word, "self")) {
      d->outputKind = OUTPUT_SELF;
    } else if (is(word, "primary")) {
      d->outputKind = OUTPUT_PRIMARY;
    } else {
      return obsoleteOutput(r);
    }
    return true;
  }
  if (!r->ReadString(d->outputFile, D::kPathCapacity, "\"\"", false)) return false;
  const char* f = d->outputFile;
  // An empty string or the bare current folder names no file, so neither may pass as an output.
  if (f[0] == 0 || std::strcmp(f, ".\\") == 0 || std::strcmp(f, "./") == 0) return obsoleteOutput(r);
  d->outputKind = OUTPUT_FILE;
  return true;
}

// The first character tells the forms apart: a quote starts a file with an optional id, and
// anything else must be Null, This or This:id. The id stays empty when no colon follows.
bool readTarget(Reader* r, D* d) {
  if (r->PeekChar() == '"') {
    d->targetKind = TARGET_FILE;
    return readSplit(r, d->targetFile, D::kPathCapacity, d->targetId, D::kNameCapacity);
  }
  char word[kOptionCapacity];
  if (!r->ReadKeyword(word, sizeof word)) {
    r->Print(vel::MSG_ERROR, "E406 Keyword expected");
    return false;
  }
  if (is(word, "Null")) {
    d->targetKind = TARGET_NULL;
    return true;
  }
  if (!is(word, "This")) {
    r->Print(vel::MSG_ERROR, "E407 'Null' or 'This' keywords expected");
    return false;
  }
  d->targetKind = TARGET_THIS;
  if (r->PeekChar() != ':') return true;
  r->ReadChar();
  return r->ReadKeyword(d->targetId, D::kNameCapacity);
}

bool readDeepNoShare(Reader* r, D* d) {
  // The deep form implies the plain one, so a line read with "deepnoshare 5" is written as
  // "noshare deepnoshare 5".
  d->noShare = 1;
  if (r->PeekChar() == 0) {
    r->Print(vel::MSG_ERROR, "E409: invalid DeepNoShare parameters");
    return false;
  }
  char word[kOptionCapacity];
  bool read = r->ReadKeyword(word, sizeof word);
  if (read && is(word, "generate_unique")) {
    d->deepNoShareId = nextUniqueId();
    d->generateUnique = 1;
    return true;
  }
  // As atoi reads it, but a number past the 32-bit range is out of range.
  errno = 0;
  long id = read ? std::strtol(word, nullptr, 10) : 0;
  // The INT_MAX test matters where long has 64 bits: 4294967297 would become 1 in the cast below.
  // Where long has 32 bits, ERANGE catches it, and errno has to be cleared beforehand because
  // strtol does not do so. The word "12ab" passes as 12; one that does not start with a number
  // gives 0 and is refused.
  if (id <= 0 || id > INT_MAX || errno == ERANGE) {
    r->Print(vel::MSG_ERROR, "E408: DeepNoShare ID - invalid integer parameter or value is out of range");
    return false;
  }
  d->deepNoShareId = static_cast<std::int32_t>(id);
  return true;
}

bool readReference(Reader* r, D* d) {
  if (!readSplit(r, d->itemName, D::kNameCapacity, d->itemId, D::kNameCapacity) || !r->ExpectChar(',') ||
      !readTarget(r, d))
    return false;
  // The output is set off by a comma, while the options after it follow without one.
  if (r->PeekChar() == ',') {
    r->ReadChar();
    if (!readOutput(r, d)) return false;
  }
  // Options may come in any order and may repeat; the id of the last deepnoshare is the one kept.
  while (r->PeekChar() != 0) {
    char option[kOptionCapacity];
    if (!r->ReadKeyword(option, sizeof option)) return false;
    if (is(option, "noshare")) {
      d->noShare = 1;
    } else if (is(option, "deepnoshare")) {
      if (!readDeepNoShare(r, d)) return false;
    } else {
      r->Print(vel::MSG_ERROR, "E407: NoShare/DeepNoShare/Independence Keyword expected");
      return false;
    }
  }
  return true;
}

bool readInclude(Reader* r, D* d) {
  if (r->PeekChar() == '"') {
    d->isFile = 1;
    return readSplit(r, d->file, D::kPathCapacity, d->sectionName, D::kNameCapacity);
  }
  char word[kOptionCapacity];
  if (!r->ReadKeyword(word, sizeof word)) return false;
  if (!is(word, "this")) {
    r->Print(vel::MSG_ERROR, "'this' or a quoted file name expected after Include");
    return false;
  }
  // A plain "this" leaves isFile at 0 and both names empty; "this:Main" sets the section name to
  // Main.
  if (r->PeekChar() != ':') return true;
  r->ReadChar();
  return r->ReadKeyword(d->sectionName, D::kNameCapacity);
}

// Everything after the keyword to the end of the line.
bool readComment(Reader* r, D* d) {
  r->SkipSpaces();
  const char* rest = r->GetCursor();
  std::size_t length = std::strlen(rest);
  // The limit of 256 leaves room in the 260 characters of text for the closing zero, which the
  // copy takes along.
  if (length > static_cast<std::size_t>(D::kCommentLimit)) {
    r->Print(vel::MSG_ERROR, "Comment string is too long");
    return false;
  }
  std::memcpy(d->text, rest, length + 1);
  // The text was copied straight from the cursor, so the reader still has to be run to the end of
  // the line, which readDirective insists on.
  while (r->GetRawChar() != 0) {
  }
  return true;
}

// A relative folder is taken from the folder of the file being read.
bool absoluteFolder(Reader* r, const char* folder, char (&out)[D::kPathCapacity]) {
  if (!vel::path::isRelative(folder)) {
    cstl::copyStringBounded(out, folder, sizeof out);
    return true;
  }
  char base[D::kPathCapacity];
  vel::path::getDirectory(base, r->GetFileName());
  if (vel::path::combine(out, base, folder)) return true;
  r->Print(vel::MSG_ERROR, "Data folder path is too long: ", folder);
  return false;
}

bool readDataFolderRoot(Reader* r, D* d, GSF_OWNER* owner) {
  if (!r->ReadString(d->folder, D::kPathCapacity, "\"\"", false)) return false;
  d->rootFlag = 1;
  char folder[D::kPathCapacity];
  // The record keeps the folder as written, for Write. The owner gets the absolute form, so the
  // comparison with an earlier root does not depend on which file's folder a relative one started
  // from.
  if (!absoluteFolder(r, d->folder, folder)) return false;
  if (!owner) return true;
  const char* root = owner->GetDataFolderRoot();
  if (root[0] == 0) return owner->SetDataFolderRoot(folder);
  // Giving the same root again is accepted, but the match is exact, letter case included.
  if (std::strcmp(root, folder) == 0) return true;
  std::string message = std::string("DataFolderRoot already defined. Prev - ") + root + ". New - " + folder;
  r->Print(vel::MSG_ERROR, message.c_str());
  return false;
}

bool readDataFolder(Reader* r, D* d, GSF_OWNER* owner) {
  if (!r->ReadString(d->folderName, D::kNameCapacity, "\"\"", false) ||
      !r->ReadString(d->folder, D::kPathCapacity, "\"\"", false))
    return false;
  if (!owner) return true;
  const char* known = owner->FindDataFolder(d->folderName);
  if (!known) return owner->AddDataFolder(d->folderName, d->folder);
  // Folders are compared as written, not made absolute: repeating the same pair is accepted, while
  // the same name with another folder is an error.
  if (std::strcmp(known, d->folder) == 0) return true;
  r->Print(vel::MSG_ERROR, "DataFolder for '", d->folderName, "' already defined");
  return false;
}

bool readBody(Reader* r, D* d, GSF_OWNER* owner) {
  switch (d->kind) {
    case HEADER_COMMENT: return readComment(r, d);
    case HEADER_DEPEND: return r->ReadString(d->itemName, D::kNameCapacity, "\"\"", false);
    case HEADER_INCLUDE: return readInclude(r, d);
    case HEADER_FORCE_OUTPUT: return readOutput(r, d);
    case HEADER_DATA_FOLDER_ROOT: return readDataFolderRoot(r, d, owner);
    case HEADER_DATA_FOLDER: return readDataFolder(r, d, owner);
    // The four reference kinds share one syntax and arrive here; the kind comes from kKeywords, so
    // an unknown one does not get this far.
    default: return readReference(r, d);
  }
}

// A name holding ':' gets one more when its id is empty, so that the cut at
// the last ':' gives it back whole.
std::string joined(const char* name, const char* id) {
  std::string s = name;
  // The name a:b without an id becomes "a:b:"; written as "a:b" it would come back as the name a
  // with the id b.
  if (id[0] != 0 || std::strchr(name, ':')) s.append(":").append(id);
  return s;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string padded(const char* keyword) {
  std::string s = keyword;
  // Ref gets nine blanks to reach column 12. A keyword of more than 12 letters would be cut, so
  // DataFolderRoot, with 14, is written without this function.
  s.resize(kKeywordColumn, ' ');
  return s;
}

// In a reference the output is an optional part that brings its own comma. For ForceOutput it is
// the whole content, so a record without an output is refused.
bool outputText(const D& d, bool forced, std::string* out) {
  switch (d.outputKind) {
    case OUTPUT_NONE: return !forced;
    case OUTPUT_SELF: *out += forced ? "$self" : ", $self"; return true;
    case OUTPUT_PRIMARY: *out += forced ? "$primary" : ", $primary"; return true;
    case OUTPUT_FILE: *out += (forced ? "" : ", ") + quoted(d.outputFile); return true;
    default: return false;
  }
}

// Call this for reference kinds alone: keywordOf gives null for a kind not in the table, and
// padded cannot take null.
bool referenceLine(const D& d, std::string* line) {
  *line = padded(keywordOf(d.kind)) + quoted(joined(d.itemName, d.itemId)) + ", ";
  switch (d.targetKind) {
    case TARGET_NULL: *line += "Null"; break;
    case TARGET_THIS: *line += d.targetId[0] ? std::string("This:") + d.targetId : "This"; break;
    case TARGET_FILE: *line += quoted(joined(d.targetFile, d.targetId)); break;
    default: return false;
  }
  if (!outputText(d, false, line)) return false;
  if (d.noShare) *line += " noshare";
  // A generated id is written as its number too, so reading the text again gives the same id
  // instead of drawing a new one.
  if (d.deepNoShareId > 0) *line += " deepnoshare " + std::to_string(d.deepNoShareId);
  *line += "\n";
  return true;
}

// The directive's line; false for a kind or target the format does not know.
bool directiveLine(const D& d, std::string* line) {
  switch (d.kind) {
    // The leading line end puts an empty line before the comment, which nextBodyLine passes over
    // when the text is read.
    case HEADER_COMMENT: *line = std::string("\nComment ") + d.text; break;
    case HEADER_DEPEND: *line = padded("Depend") + quoted(d.itemName); break;
    case HEADER_INCLUDE:
      *line = padded("Include");
      if (d.isFile)
        *line += quoted(joined(d.file, d.sectionName));
      else
        *line += d.sectionName[0] ? std::string("this:") + d.sectionName : "this";
      break;
    case HEADER_FORCE_OUTPUT:
      *line = "ForceOutput ";
      if (!outputText(d, true, line)) return false;
      break;
    case HEADER_DATA_FOLDER_ROOT: *line = "DataFolderRoot " + quoted(d.folder); break;
    case HEADER_DATA_FOLDER: *line = "DataFolder " + quoted(d.folderName) + " " + quoted(d.folder); break;
    default: return false;
  }
  *line += "\n";
  return true;
}

// Relies on the enum values: the reference kinds run from 3 to 6 without a gap, and a kind placed
// between them would be written as a reference.
bool isReference(std::int32_t kind) { return kind >= HEADER_REF && kind <= HEADER_DELAY_REF; }

}  // namespace

HEADER_SECTION::HEADER_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader)
    : GSF_SECTION(owner, name, reader) {}

HEADER_SECTION::~HEADER_SECTION() {
  // The array does not know the type of its records, so they are cast back before being deleted.
  for (int i = 0; i < directives_.count(); ++i) delete static_cast<D*>(directives_.at(i));
}

// The caller owns the section returned. One failed line drops the whole section together with the
// records read so far, so a half-read section is not handed out.
HEADER_SECTION* HEADER_SECTION::Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader, int) {
  char name[kNameCapacity];
  if (!readName(reader, name)) return nullptr;
  auto* section = new (std::nothrow) HEADER_SECTION(owner, name, reader);
  if (!section) return nullptr;
  for (;;) {
    BodyLine line = nextBodyLine(reader);
    if (line == kBodyEnd) return section;
    if (line == kBodyFailed || !section->readDirective(reader)) break;
  }
  delete section;
  return nullptr;
}

bool HEADER_SECTION::readDirective(fs::FILE_TEXT_READER* reader) {
  char word[kNameCapacity];
  if (!reader->ReadKeyword(word, sizeof word)) return false;
  const Keyword* keyword = nullptr;
  for (const Keyword& k : kKeywords)
    if (is(word, k.word)) keyword = &k;
  if (!keyword) {
    reader->Print(vel::MSG_ERROR, "E0405 Undefined keyword: ", word, ". Keyword for header section expected");
    return false;
  }
  // The braces zero the record. The writers depend on it, taking empty text and zero flags to mean
  // that a part was not given.
  auto* record = new (std::nothrow) D{};
  if (!record) {
    reader->Print(vel::MSG_ERROR, "Not enough memory to load files");
    return false;
  }
  record->kind = keyword->kind;
  cstl::copyStringBounded(record->sourceFile, reader->GetFileName(), D::kPathCapacity);
  record->line = reader->GetLine();
  // Until the push succeeds the record belongs to this method, so a failure here or at the push
  // has to delete it.
  if (!readBody(reader, record, GetOwner())) {
    delete record;
    return false;
  }
  if (!directives_.push(record)) {
    delete record;
    reader->Print(vel::MSG_ERROR, "Too many directives in Header section");
    return false;
  }
  // Anything left on the line is an error. The record is already in the array by then and is freed
  // with the section when Read gives up.
  return reader->ExpectChar(0);
}

bool HEADER_SECTION::Write(fs::FILE_TEXT_WRITER* writer) {
  if (!writer || !writeDotLine(writer, ".Header")) return false;
  for (int i = 0; i < directives_.count(); ++i) {
    const D& d = *static_cast<const D*>(directives_.at(i));
    std::string line;
    // A record added with an unknown kind, target or output is caught here, when the lines before
    // it have already gone to the writer.
    bool known = isReference(d.kind) ? referenceLine(d, &line) : directiveLine(d, &line);
    if (!known) {
      writer->Print(vel::MSG_ERROR, isReference(d.kind) ? "Undefined command id in header section (Ref/DelayRef item)"
                                                        : "Undefined command id in header section");
      return false;
    }
    if (!writer->Write(line.c_str())) return false;
  }
  return writer->Write(".End // Header section\n");
}

const HEADER_DIRECTIVE* HEADER_SECTION::GetDirective(int position) const {
  if (position < 0 || position >= directives_.count()) return nullptr;
  return static_cast<const D*>(directives_.at(position));
}

const char* HEADER_SECTION::GetIncludeFile(int n) const {
  for (int i = 0; i < directives_.count(); ++i) {
    const D* d = GetDirective(i);
    // The count goes down on Include directives alone: with a Ref between two Includes, n = 1
    // still gives the second Include. A negative n finds nothing and gives null, while an Include
    // of "this" gives an empty string.
    if (d->kind == HEADER_INCLUDE && n-- == 0) return d->file;
  }
  return nullptr;
}

// Takes over the record, which is either stored or deleted, so after a failure the caller must not
// use it. Null stands for a failed allocation.
bool HEADER_SECTION::append(HEADER_DIRECTIVE* record) {
  if (!record) return false;
  if (directives_.push(record)) return true;
  delete record;
  return false;
}

// The owner is not told: a DataFolder added this way is written out with the section but not
// registered for GetDataFolder.
bool HEADER_SECTION::AddDirective(const HEADER_DIRECTIVE& record) { return append(new (std::nothrow) D(record)); }

// The lookup also checks the position. Pointers to this record obtained from GetDirective are
// invalid afterwards.
bool HEADER_SECTION::RemoveDirective(int position) {
  const D* d = GetDirective(position);
  if (!d) return false;
  directives_.removeAt(position);
  delete d;
  return true;
}

bool HEADER_SECTION::CheckIncludeFile(fs::FILE_TEXT_READER* reader, const char* path, bool enabled,
                                      const GSF_OWNER* owner) {
  if (!enabled) return true;
  if (!path) return false;
  char name[D::kPathCapacity];
  cstl::copyStringBounded(name, path, sizeof name);
  // A path such as "../x" does not match, as its second character is a dot, and goes to the owner
  // as given.
  if (path[0] == '.' && (path[1] == '/' || path[1] == '\\') && reader) {
    char folder[D::kPathCapacity];
    vel::path::getDirectory(folder, reader->GetFileName());
    // If joining fails, name keeps the path as given and the search goes on with that.
    if (vel::path::append(folder, path)) cstl::copyStringBounded(name, folder, sizeof name);
    vel::path::normalizeSeparators(name, '/');
  }
  char found[D::kPathCapacity];
  // Without an owner there is nothing to search with, so an enabled check fails.
  if (owner && owner->FindSourceFile(name, found)) return true;
  if (reader) reader->Print(vel::MSG_ERROR, "Can't find include file ", name);
  return false;
}

void HEADER_SECTION::GetDataFolder(const GSF_OWNER* owner, const char* name, char* buffer) {
  // Emptied first, so that a missing owner, name or folder leaves an empty string; the buffer
  // itself must not be null.
  buffer[0] = 0;
  const char* folder = owner && name ? owner->FindDataFolder(name) : nullptr;
  if (folder) cstl::copyStringBounded(buffer, folder, D::kPathCapacity);
}

const char* HEADER_SECTION::GetDataFolderRoot(const GSF_OWNER* owner) { return owner ? owner->GetDataFolderRoot() : ""; }

}  // namespace gsf2
