/*
 * Sets the global developer and background flags from the command line, then makes the
 * implementation object that holds the folder table. That object may be missing when memory ran
 * out, so the methods that need it test for it first. RunScript reads a whole script into memory
 * and hands its lines to the command collection the implementation registers with, so a "Dir" line
 * in a script adds folders that FindFile searches afterwards. FindFile gets its candidates from
 * EnumFolder, level by level, and asks each folder's own drive about the file.
 */
#include "app/game/gprj/config_params.h"

#include <cstring>
#include <new>

#include "app/game/gprj/config_params_imp.h"
#include "app/gprj/config_flags.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/vel/output.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/drives/drive.h"
#include "fs/drives/system.h"
#include "fs/text/file_text_reader.h"

namespace gprj {

namespace {

constexpr char kDevOption[] = "-dev";
constexpr char kBackSequence[] = "back";

bool copyWhole(char* out, const char* text) {
  std::size_t n = std::strlen(text);
  // kResultCapacity equals vel::path::kMaxPath, so this one check serves the local path buffers as
  // well as the caller's result.
  if (n >= CONFIG_PARAMS::kResultCapacity) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

// A whole file of the tree, zero-terminated, in a block of the default pool.
class ScriptText {
 public:
  ~ScriptText() { delete[] text_; }
  // Missing and empty files give an empty text; false when the file cannot be read.
  bool load(const char* path) {
    fs::async::File* file = fs::async::MountTable::get()->openFile(path);
    if (!file) return true;
    size_ = file->getSize();
    bool ok = true;
    if (size_ > 0) {
      text_ = new (std::nothrow) char[static_cast<std::size_t>(size_) + 1];
      // A failed allocation counts as a failed read, and the file is closed either way. The
      // destructor frees the block even when the read failed.
      ok = text_ && file->readSync(0, size_, text_);
      if (ok) text_[size_] = '\0';
    }
    file->close();
    return ok;
  }
  const char* text() const { return text_; }
  std::uint32_t size() const { return text_ ? size_ : 0; }

 private:
  char* text_ = nullptr;
  std::uint32_t size_ = 0;
};

// A line too long for the reader's buffer arrives in pieces; the first fills it.
bool fillsReaderBuffer(const fs::FILE_TEXT_READER& reader) {
  return std::strlen(reader.GetLineBuffer()) >= static_cast<std::size_t>(fs::FILE_TEXT_READER::kLineCapacity - 1);
}

void runLines(fs::FILE_TEXT_READER& reader) {
  ornp::HDL_CMD_MANAGER_COLLECTION* commands = ornp::getCmdManagerCollection();
  bool continued = false;
  while (reader.ReadLine(true)) {
    // The old flag is saved before it is overwritten, because it tells whether this read is the
    // rest of a long line. A line that takes three reads is reported at the first, passed over at
    // the second and third, and the third clears the flag because it does not fill the buffer.
    bool piece = continued;
    continued = fillsReaderBuffer(reader);
    if (piece) continue;
    const char* line = reader.GetCursor();
    if (std::strlen(line) >= CONFIG_PARAMS::kScriptLineCapacity || continued) {
      reader.Print(vel::MSG_ERROR, "Line longer than the command buffer, skipped");
      continue;
    }
    // Without a command collection the script is still read to its end, but no line is run.
    if (line[0] == '#' || !commands) continue;
    commands->Execute(line);
  }
}

}  // namespace

CONFIG_PARAMS::CONFIG_PARAMS(const vel::COMMAND_LINE* commandLine, const char* programFolder) {
  // Without a command line both flags are switched off, whatever they held before.
  bool developer = commandLine && commandLine->FindArg(kDevOption) >= 0;
  setDeveloperMode(developer);
  setBackgroundFlag(developer);
  imp_ = new (std::nothrow) _CONFIG_PARAMS_IMP(commandLine, programFolder);
}

CONFIG_PARAMS::~CONFIG_PARAMS() { delete imp_; }

bool CONFIG_PARAMS::IsDevMode() const { return developerMode(); }

const char* CONFIG_PARAMS::GetIniFolder() const { return imp_ ? imp_->IniFolder() : nullptr; }

bool CONFIG_PARAMS::AddFolder(const char* name, const char* path, std::int32_t level) {
  return imp_ && imp_->AddFolder(name, path, level);
}

const char* CONFIG_PARAMS::EnumFolder(const char* name, std::int32_t index, std::int32_t level,
                                      fs::DRIVE** drive) const {
  if (!imp_ || !name) return nullptr;
  for (const _CONFIG_PARAMS_IMP::Folder& folder : imp_->Folders()) {
    if (folder.level != level || cstl::compareNoCase(folder.name.c_str(), name) != 0) continue;
    // Only entries that match are counted: with index 1 the first match lowers it to 0 and the
    // second is the answer.
    if (index-- > 0) continue;
    if (drive) *drive = folder.drive;
    // The pointer leads into the folder table, so it must not be kept across an AddFolder, which
    // may move the entries.
    return folder.path.c_str();
  }
  return nullptr;
}

bool CONFIG_PARAMS::FindFile(char* result, const char* folder, const char* fileName, const char* newExtension,
                             std::int32_t highestLevel, bool tryAsIs) const {
  if (!imp_ || !folder || !result || highestLevel < 0) return false;
  char name[vel::path::kMaxPath] = {};
  if (fileName) {
    if (!copyWhole(name, fileName)) return false;
    if (newExtension && !vel::path::changeExtension(name, newExtension)) return false;
  }
  // IsFileExist answers 0 for a file that exists.
  if (tryAsIs && name[0] && fs::System::IsFileExist(name) == 0) return copyWhole(result, name);
  // With highestLevel 2 the entries of level 2 are tried in table order, then those of level 1,
  // then level 0. Entries above 2 or below 0 are not looked at.
  for (std::int32_t level = highestLevel; level >= 0; --level) {
    for (std::int32_t index = 0;; ++index) {
      fs::DRIVE* drive = nullptr;
      const char* path = EnumFolder(folder, index, level, &drive);
      // Null means the level has no further entries, which ends this level and not the search.
      if (!path) break;
      char joined[vel::path::kMaxPath];
      // An entry whose path cannot be built is passed over, so the later ones still get their
      // turn.
      if (!copyWhole(joined, path)) continue;
      char candidate[vel::path::kMaxPath];
      if (name[0]) {
        if (!vel::path::append(joined, name)) continue;
        if (fs::System::NormalizePath(joined, candidate, sizeof candidate) != 0) continue;
      } else {
        // Without a file name the entry's own path is the candidate, so an entry may name a file
        // directly.
        std::strcpy(candidate, joined);
      }
      if (drive->IsFileExist(candidate) == 0) return copyWhole(result, candidate);
    }
  }
  return false;
}

bool CONFIG_PARAMS::RunScript(const char* path) const {
  if (!path) return false;
  if (!fs::async::MountTable::get()) {
    vel::kernelLog().Print(vel::MSG_ERROR, "No file tree to run ", path, " from");
    return false;
  }
  ScriptText script;
  if (!script.load(path)) {
    vel::kernelLog().Print(vel::MSG_ERROR, "Cannot read the command script ", path);
    return false;
  }
  if (script.size() == 0) return true;
  fs::FILE_TEXT_READER* reader =
      fs::System::OpenTextReaderOnMemory(path, script.text(), script.size(), &vel::kernelLog());
  if (!reader) {
    vel::kernelLog().Print(vel::MSG_ERROR, "No line reader for ", path);
    return false;
  }
  runLines(*reader);
  reader->Close();
  return true;
}

const char* CONFIG_PARAMS::KeySequence() const { return developerMode() ? kBackSequence : nullptr; }

}  // namespace gprj
