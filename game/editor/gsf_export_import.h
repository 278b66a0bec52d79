#pragma once

#include <cstddef>
#include <string>

// What both AI data managers share for their setup-format exports: the export
// file's name and the writing of text files into the configuration folder's
// "editor" folder, never beside a scene. Text goes out in the C locale with
// "\n" line ends.
namespace editor {

class GSFExportImport {
 public:
  static constexpr std::size_t kNameCapacity = 260;
  static constexpr const char* kFolderName = "editor";
  static constexpr const char* kErrorCaption = "Error open file";

  explicit GSFExportImport(const char* exportName);
  virtual ~GSFExportImport();

  // The name of the scene file a section came from: anything from its last
  // ':' and its folders are cut off. A name that does not fit is not taken.
  void setExportName(const char* sceneName);
  const char* exportName() const { return exportName_; }
  // The export name and its header's, ".gsh" in place of ".gsf"; false,
  // reported, when the export name holds no ".gsf".
  bool exportFileNames(std::string* setupName, std::string* headerName) const;

  // Where a file of that name is written; empty when there is no
  // configuration folder.
  static std::string exportPath(const std::string& fileName);
  // Writes the text whole in place of the file of that name, or shows
  // "Error open file" with the path and answers false.
  static bool writeTextFile(const std::string& fileName, const std::string& text);

 private:
  char exportName_[kNameCapacity] = {};
};

// printf into the end of a text in the C locale.
void appendf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A text in double quotes with the escapes the setup reader reads back.
void appendQuoted(std::string& text, const char* value);

}  // namespace editor
