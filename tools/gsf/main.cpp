// gsf: checks setup files, writes them back and follows their references.
//   gsf check FILE...   prints each file's numbered messages; exit 1 when a
//                       file does not read or its reader counted an error
//   gsf rewrite IN OUT  reads IN, ".Dialog" sections too, and writes it to OUT;
//                       a file that does not read is refused
//   gsf refs FILE [SECTION]  loads every file the section references and
//                       prints the files loaded
//   gsf items FILE      builds the item graph and prints one line per item
//   gsf edit FILE [DIALOG]  shows the dialog section in a window (the
//                       program gsf-edit beside this one, which links GTK)
// Settings before or after the command: -I folder, -D name, --source folder
// and --platform NAME, for every file read.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "fs/drives/system.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/items/dialog_section.h"
#include "tools/gsf/settings.h"

namespace {

const char kUsage[] =
    "usage: gsf check FILE...\n"
    "       gsf rewrite IN OUT\n"
    "       gsf refs FILE [SECTION]\n"
    "       gsf items FILE\n"
    "       gsf edit FILE [DIALOG]\n"
    "  check    prints the numbered messages of each setup file\n"
    "  rewrite  reads IN and writes it back to OUT (saved atomically)\n"
    "  refs     loads every file the section (the unnamed one by default)\n"
    "           includes or references, and prints the files loaded\n"
    "  items    builds the item graph of FILE and prints one line per item:\n"
    "           name, section, source file, output, unique id, state and\n"
    "           the positions of the items it references\n"
    "  edit     shows the dialog section DIALOG (the first by default) of FILE\n"
    "           in a window with its values, prints each change on standard\n"
    "           output, and on OK stores the values and saves the files they\n"
    "           belong to\n"
    "settings:\n"
    "  -I folder        an include folder of the preprocessor\n"
    "  -D name          defines name for every file read\n"
    "  --source folder  a folder referenced files are looked for in\n"
    "  --platform NAME  the export platform (WIN32, PC, PS2, XBOX, GCN, PSP_MW,\n"
    "                   PSP_GCC, NDS, XBOX360, PS3, WII), defined for the files\n";

// Every directive the reference walk follows: Include, Ref and the others.
constexpr std::uint32_t kAllDirectives = 0x10 | 0x20 | 0x40;

using gsf_tool::HostPath;
using gsf_tool::Messages;
using gsf_tool::Settings;

int check(const Settings& settings, const std::vector<std::string>& files) {
  int result = 0;
  for (const std::string& file : files) {
    std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf_tool::MakeSystem(settings);
    if (!system) return 1;
    gsf2::GSF_DOCUMENT doc(system.get(), HostPath(file.c_str()).c_str());
    if (!gsf_tool::ReadFile(&doc, file.c_str())) result = 1;
  }
  return result;
}

bool walk(gsf2::SYSTEM_ROOT* system, gsf2::GSF_DOCUMENT* doc, const char* section) {
  int references = 0;
  int nesting = 0;
  return system->LoadReferences(doc, section, false, &references, &nesting, &Messages(), kAllDirectives);
}

int refs(const Settings& settings, const char* file, const char* section) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf_tool::MakeSystem(settings);
  gsf2::GSF_DOCUMENT* doc = system ? gsf_tool::PrimaryDocument(system.get(), file) : nullptr;
  if (!doc) return 1;
  bool ok = walk(system.get(), doc, section);
  for (const gsf2::GSF_DOCUMENT* loaded : system->GetDocuments()) std::printf("%s\n", loaded->GetPath());
  return ok ? 0 : 1;
}

void printItems(const gsf2::SYSTEM_ROOT& system) {
  std::map<const gsf2::GSF_FILE*, int> positions;
  for (int i = 0; const gsf2::GSF_FILE* item = system.GetItem(i); ++i) positions[item] = i;
  for (int i = 0; const gsf2::GSF_FILE* item = system.GetItem(i); ++i) {
    std::string references;
    for (int r = 0; const gsf2::GSF_REFERENCE* reference = item->GetReference(r); ++r) {
      auto known = positions.find(reference->item);
      references += (r ? "," : "") + (known == positions.end() ? std::string("?") : std::to_string(known->second));
    }
    std::printf("%d name=\"%s\" section=\"%s\" source=\"%s\" output=\"%s\" id=%d state=%d refs=%s\n", i,
                item->GetName(), item->GetSection(), item->GetPath(), item->GetOutput(), item->GetUniqueId(),
                item->GetState(), references.c_str());
  }
}

int items(const Settings& settings, const char* file) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf_tool::MakeSystem(settings);
  gsf2::GSF_DOCUMENT* doc = system ? gsf_tool::PrimaryDocument(system.get(), file) : nullptr;
  if (!doc || !walk(system.get(), doc, "")) return 1;
  bool ok = system->LoadPrimary(&Messages(), doc);
  printItems(*system);
  return ok ? 0 : 1;
}

int rewrite(const Settings& settings, const char* in, const char* out) {
  // An output never takes the place of the file the run reads.
  std::error_code ignored;
  if (std::filesystem::equivalent(in, out, ignored)) {
    Messages().Print(vel::MSG_ERROR, out, " is the file read: not replaced");
    return 1;
  }
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf_tool::MakeSystem(settings);
  if (!system) return 1;
  gsf2::GSF_DOCUMENT doc(system.get(), HostPath(in).c_str());
  if (!gsf_tool::ReadFile(&doc, in)) return 1;
  if (doc.UsesPreprocessor())
    Messages().Print(vel::MSG_WARNING, in, " uses the preprocessor: ", out, " holds the preprocessed text");
  return doc.WriteTo(HostPath(out).c_str(), &Messages()) ? 0 : 1;
}

// The editor is a program of its own beside this one: gsf itself links no GTK.
int edit(char** argv) {
  std::error_code failed;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    std::fputs("gsf: can't find its own program\n", stderr);
    return 1;
  }
  std::string editor = (self.parent_path() / "gsf-edit").string();
  execv(editor.c_str(), argv);
  std::fprintf(stderr, "gsf: can't run %s\n", editor.c_str());
  return 1;
}

int run(const Settings& settings, const std::vector<std::string>& words) {
  const std::string& command = words[0];
  if (command == "check") return check(settings, {words.begin() + 1, words.end()});
  if (command == "rewrite") return rewrite(settings, words[1].c_str(), words[2].c_str());
  if (command == "refs") return refs(settings, words[1].c_str(), words.size() == 3 ? words[2].c_str() : "");
  return items(settings, words[1].c_str());
}

bool validCommand(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  const std::string& command = words[0];
  std::size_t n = words.size();
  return (command == "check" && n > 1) || (command == "rewrite" && n == 3) ||
         (command == "refs" && (n == 2 || n == 3)) || (command == "items" && n == 2) ||
         (command == "edit" && (n == 2 || n == 3));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Settings settings;
  std::vector<std::string> words;
  if (!gsf_tool::ParseArguments(argc, argv, &settings, &words) || !validCommand(words)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (words[0] == "edit") return edit(argv);
  if (!fs::System::Create(false)) {
    std::fputs("gsf: no file system\n", stderr);
    return 1;
  }
  const char* roots[] = {"/"};
  fs::System::MountDrives(roots);
  gsf2::DIALOG_SECTION::Register();
  int result = run(settings, words);
  fs::System::Destroy();
  return result;
}
