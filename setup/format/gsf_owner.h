#pragma once

namespace gsf2 {

class _GSF_TEXT_READER;

// What a setup file asks of the setup system that reads it: the reader's
// configuration, the folders and forced include its pragmas set, the data
// folders its headers register, and the lookup of files it includes. Paths are
// kept with at most kPathCapacity - 1 characters.
class GSF_OWNER {
 public:
  static constexpr int kPathCapacity = 260;

  virtual ~GSF_OWNER() = default;

  // Before the first line: defines, include folders and the forced include
  // on the reader; false when an include folder is refused or the forced
  // include cannot be opened.
  virtual bool ConfigureReader(_GSF_TEXT_READER* reader) = 0;
  // A file beginning with '.' is taken relative to the folder of currentFile.
  virtual bool SetForcedInclude(const char* file, const char* currentFile) = 0;
  // Empty when none is set.
  virtual const char* GetForcedInclude() const = 0;
  // Refuses a folder beginning with '$' and a full list.
  virtual bool AddIncludeFolder(const char* folder, const char* currentFile) = 0;

  // Empty when none is set; the root is set once.
  virtual const char* GetDataFolderRoot() const = 0;
  virtual bool SetDataFolderRoot(const char* folder) = 0;
  // The folder registered under the name, or null.
  virtual const char* FindDataFolder(const char* name) const = 0;
  // False when the name is registered already.
  virtual bool AddDataFolder(const char* name, const char* folder) = 0;

  // The path of an existing file of that name, into kPathCapacity characters.
  virtual bool FindSourceFile(const char* name, char* result) const = 0;
};

}  // namespace gsf2
