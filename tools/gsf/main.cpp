// gsf: checks setup files, writes them back and follows their references.
//   gsf check FILE...   prints each file's numbered messages; exit 1 when a
//                       file does not read or its reader counted an error
//   gsf rewrite IN OUT  reads IN and writes it to OUT; a file with sections
//                       this tool cannot read is refused rather than dropped
//   gsf refs FILE [SECTION]  loads every file the section references and
//                       prints the files loaded
//   gsf items FILE      builds the item graph and prints one line per item
// Settings before or after the command: -I folder, -D name, --source folder
// and --platform NAME, for every file read.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/vel/output.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/system_root.h"

namespace {

const char kUsage[] =
    "usage: gsf check FILE...\n"
    "       gsf rewrite IN OUT\n"
    "       gsf refs FILE [SECTION]\n"
    "       gsf items FILE\n"
    "  check    prints the numbered messages of each setup file\n"
    "  rewrite  reads IN and writes it back to OUT (saved atomically)\n"
    "  refs     loads every file the section (the unnamed one by default)\n"
    "           includes or references, and prints the files loaded\n"
    "  items    builds the item graph of FILE and prints one line per item:\n"
    "           name, section, source file, output, unique id, state and\n"
    "           the positions of the items it references\n"
    "settings:\n"
    "  -I folder        an include folder of the preprocessor\n"
    "  -D name          defines name for every file read\n"
    "  --source folder  a folder referenced files are looked for in\n"
    "  --platform NAME  the export platform (WIN32, PC, PS2, XBOX, GCN, PSP_MW,\n"
    "                   PSP_GCC, NDS, XBOX360, PS3, WII), defined for the files\n";

// Every directive the reference walk follows: Include, Ref and the others.
constexpr std::uint32_t kAllDirectives = 0x10 | 0x20 | 0x40;

// Header, Setup and Text: the kinds this tool reads; ".Dialog" is skipped.
constexpr std::uint32_t kMask = gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_TEXT;

vel::LogOutput messages("gsf");

std::string hostPath(const char* path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// Reads a file into doc; false when the read failed or the reader counted an error.
bool readFile(gsf2::GSF_DOCUMENT* doc, const char* given) {
  if (doc->GetPath()[0] == 0) {
    messages.Print(vel::MSG_ERROR, "Path longer than 259 characters: ", given);
    return false;
  }
  if (fs::System::IsFileExist(doc->GetPath()) != fs::FS_ERROR_NONE) {
    messages.Print(vel::MSG_ERROR, "Can't open ", doc->GetPath());
    return false;
  }
  gsf2::_GSF_TEXT_READER* reader = gsf2::_GSF_TEXT_READER::Open(doc->GetPath(), doc->GetOwner(), &messages);
  if (!reader) {
    messages.Print(vel::MSG_ERROR, "Can't read ", doc->GetPath());
    return false;
  }
  bool ok = doc->Read(kMask, 1, reader);
  ok = reader->GetErrorCount() == 0 && ok;
  reader->Close();
  return ok;
}

struct Settings {
  std::vector<std::string> includeFolders;
  std::vector<std::string> defines;
  std::vector<std::string> sourceFolders;
  std::string platform;
};

// A system with the settings, one for each file read on its own: the data
// folders one file registers do not clash with another's.
std::unique_ptr<gsf2::SYSTEM_ROOT> makeSystem(const Settings& settings) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf2::SYSTEM_ROOT::Create();
  for (const std::string& folder : settings.includeFolders)
    if (!system->AddIncludeFolder(folder.c_str(), nullptr)) {
      messages.Print(vel::MSG_ERROR, "Include folder refused: ", folder.c_str());
      return nullptr;
    }
  for (const std::string& folder : settings.sourceFolders)
    if (!system->AddSourceFolder(folder.c_str(), nullptr)) {
      messages.Print(vel::MSG_ERROR, "Source folder refused: ", folder.c_str());
      return nullptr;
    }
  for (const std::string& name : settings.defines) system->AddGlobalDefine(name.c_str());
  if (!settings.platform.empty()) system->SetPlatform(settings.platform.c_str());
  return system;
}

int check(const Settings& settings, const std::vector<std::string>& files) {
  int result = 0;
  for (const std::string& file : files) {
    std::unique_ptr<gsf2::SYSTEM_ROOT> system = makeSystem(settings);
    if (!system) return 1;
    gsf2::GSF_DOCUMENT doc(system.get(), hostPath(file.c_str()).c_str());
    if (!readFile(&doc, file.c_str())) result = 1;
  }
  return result;
}

// The system's document of the file, read as the reference walk reads it.
gsf2::GSF_DOCUMENT* primaryDocument(gsf2::SYSTEM_ROOT* system, const char* given) {
  std::string path = hostPath(given);
  if (path.size() >= static_cast<std::size_t>(gsf2::GSF_OWNER::kPathCapacity)) {
    messages.Print(vel::MSG_ERROR, "Path longer than 259 characters: ", given);
    return nullptr;
  }
  if (fs::System::IsFileExist(path.c_str()) != fs::FS_ERROR_NONE) {
    messages.Print(vel::MSG_ERROR, "Can't open ", path.c_str());
    return nullptr;
  }
  gsf2::GSF_DOCUMENT* doc = system->GetDocument(path.c_str(), kMask, &messages);
  if (!doc) messages.Print(vel::MSG_ERROR, "Can't read ", path.c_str());
  return doc;
}

bool walk(gsf2::SYSTEM_ROOT* system, gsf2::GSF_DOCUMENT* doc, const char* section) {
  int references = 0;
  int nesting = 0;
  return system->LoadReferences(doc, section, false, &references, &nesting, &messages, kAllDirectives);
}

int refs(const Settings& settings, const char* file, const char* section) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = makeSystem(settings);
  gsf2::GSF_DOCUMENT* doc = system ? primaryDocument(system.get(), file) : nullptr;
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
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = makeSystem(settings);
  gsf2::GSF_DOCUMENT* doc = system ? primaryDocument(system.get(), file) : nullptr;
  if (!doc || !walk(system.get(), doc, "")) return 1;
  bool ok = system->LoadPrimary(&messages, doc);
  printItems(*system);
  return ok ? 0 : 1;
}

int rewrite(const Settings& settings, const char* in, const char* out) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = makeSystem(settings);
  if (!system) return 1;
  gsf2::GSF_DOCUMENT doc(system.get(), hostPath(in).c_str());
  if (!readFile(&doc, in)) return 1;
  if (doc.GetSkippedCount() > 0) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", doc.GetSkippedCount());
    messages.Print(vel::MSG_ERROR, in, " holds ", count, " section(s) this tool cannot read; not rewritten");
    return 1;
  }
  if (doc.UsesPreprocessor())
    messages.Print(vel::MSG_WARNING, in, " uses the preprocessor: ", out, " holds the preprocessed text");
  return doc.WriteTo(hostPath(out).c_str(), &messages) ? 0 : 1;
}

// The settings out of the arguments, the rest in order into words; false
// for a setting without its value or an unknown platform.
bool parse(int argc, char** argv, Settings* settings, std::vector<std::string>* words) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    std::vector<std::string>* list = argument == "-I"         ? &settings->includeFolders
                                     : argument == "-D"       ? &settings->defines
                                     : argument == "--source" ? &settings->sourceFolders
                                                              : nullptr;
    bool platform = argument == "--platform";
    if (!list && !platform) {
      words->push_back(argument);
      continue;
    }
    if (++i == argc) return false;
    if (platform) {
      settings->platform = argv[i];
      if (!gsf2::SYSTEM_ROOT::Create()->SetPlatform(argv[i])) {
        std::fprintf(stderr, "gsf: unknown platform %s\n", argv[i]);
        return false;
      }
    } else {
      list->push_back(list == &settings->defines ? std::string(argv[i]) : hostPath(argv[i]));
    }
  }
  return true;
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
         (command == "refs" && (n == 2 || n == 3)) || (command == "items" && n == 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Settings settings;
  std::vector<std::string> words;
  if (!parse(argc, argv, &settings, &words) || !validCommand(words)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!fs::System::Create(false)) {
    std::fputs("gsf: no file system\n", stderr);
    return 1;
  }
  const char* roots[] = {"/"};
  fs::System::MountDrives(roots);
  int result = run(settings, words);
  fs::System::Destroy();
  return result;
}
