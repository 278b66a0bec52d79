// Setup files reference each other: any two files, the input cut at its
// first line "--", load through the reference walk and build an item graph
// without a crash or a cycle followed for ever, and the items then answer
// the queries that follow their references and copy into another system.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fs/drives/system.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/system_root.h"

namespace {

constexpr std::uint32_t kMask = gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_TEXT;

// One folder for every input, with the file system over it.
struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || !fs::System::Create(false)) __builtin_trap();
    path = pattern;
    const char* roots[] = {path.c_str()};
    fs::System::MountDrives(roots);
  }
  ~Folder() {
    fs::System::Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string write(const char* name, const std::string& text) const {
    std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t cut = text.find("\n--\n");
  std::string a = folder.write("a.gsf", text.substr(0, cut));
  folder.write("b.gsf", cut == std::string::npos ? std::string() : text.substr(cut + 4));

  auto system = gsf2::SYSTEM_ROOT::Create();
  system->AddSourceFolder(folder.path.c_str(), nullptr);
  gsf2::GSF_DOCUMENT* primary = system->GetDocument(a.c_str(), kMask, nullptr);
  if (!primary) return 0;
  int references = 0;
  int nesting = 0;
  system->LoadReferences(primary, "", false, &references, &nesting, nullptr, 0x70);
  system->LoadPrimary(nullptr, primary);

  if (!system->SetPlatform("PC")) __builtin_trap();
  auto other = gsf2::SYSTEM_ROOT::Clone(*system);
  for (int i = 0; const gsf2::GSF_FILE* item = system->GetItem(i); ++i) {
    item->GetReferenceMode(true);
    item->FlaggedReferenceDepth(0, 0);
    if (!item->CopyInto(other.get(), 7)) __builtin_trap();
  }
  return 0;
}
