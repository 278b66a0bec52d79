/*
 * Turns the command line into settings, the settings into a setup system, and a path into a read
 * document. ParseArguments fills a Settings, MakeSystem applies it to a new system, and then
 * either ReadFile fills a document the caller owns or PrimaryDocument asks the system for one.
 * Both readers query fs::System first, so it has to be created and its drives mounted before they
 * run. Failures are reported through the one Messages() output, except an unknown platform, which
 * goes straight to stderr.
 */
#include "tools/gsf/settings.h"

#include <cstdio>
#include <filesystem>

#include "core/log/log_level.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "setup/format/gsf_text_reader.h"

namespace gsf_tool {

vel::OUTPUT& Messages() {
  static vel::LogOutput messages("gsf");
  return messages;
}

// The path is made absolute and its "." and ".." are folded as text, so the file need not exist
// and links are not followed: in /work, "../a/./x.gsf" gives "/a/x.gsf".
std::string HostPath(const char* path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

bool ParseArguments(int argc, char** argv, Settings* settings, std::vector<std::string>* words) {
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
    // Steps onto the setting's value; a setting that ends the line, as in "gsf check a.gsf -I",
    // leaves i equal to argc and is refused.
    if (++i == argc) return false;
    if (platform) {
      settings->platform = argv[i];
      // A throwaway system tests the name here, which is why MakeSystem can ignore the result of
      // SetPlatform.
      if (!gsf2::SYSTEM_ROOT::Create()->SetPlatform(argv[i])) {
        std::fprintf(stderr, "gsf: unknown platform %s\n", argv[i]);
        return false;
      }
    } else {
      // Folders become absolute host paths; a define is a name and stays as typed.
      list->push_back(list == &settings->defines ? std::string(argv[i]) : HostPath(argv[i]));
    }
  }
  return true;
}

std::unique_ptr<gsf2::SYSTEM_ROOT> MakeSystem(const Settings& settings) {
  std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf2::SYSTEM_ROOT::Create();
  for (const std::string& folder : settings.includeFolders)
    if (!system->AddIncludeFolder(folder.c_str(), nullptr)) {
      Messages().Print(vel::MSG_ERROR, "Include folder refused: ", folder.c_str());
      return nullptr;
    }
  for (const std::string& folder : settings.sourceFolders)
    if (!system->AddSourceFolder(folder.c_str(), nullptr)) {
      Messages().Print(vel::MSG_ERROR, "Source folder refused: ", folder.c_str());
      return nullptr;
    }
  for (const std::string& name : settings.defines) system->AddGlobalDefine(name.c_str());
  if (!settings.platform.empty()) system->SetPlatform(settings.platform.c_str());
  return system;
}

bool ReadFile(gsf2::GSF_DOCUMENT* doc, const char* given) {
  if (doc->GetPath()[0] == 0) {
    Messages().Print(vel::MSG_ERROR, "Path longer than 259 characters: ", given);
    return false;
  }
  if (fs::System::IsFileExist(doc->GetPath()) != fs::FS_ERROR_NONE) {
    Messages().Print(vel::MSG_ERROR, "Can't open ", doc->GetPath());
    return false;
  }
  gsf2::_GSF_TEXT_READER* reader = gsf2::_GSF_TEXT_READER::Open(doc->GetPath(), doc->GetOwner(), &Messages());
  if (!reader) {
    Messages().Print(vel::MSG_ERROR, "Can't read ", doc->GetPath());
    return false;
  }
  bool ok = doc->Read(kEveryKind, 1, reader);
  // The error count is taken after Read, because a read can succeed and still have counted errors
  // on the way.
  ok = reader->GetErrorCount() == 0 && ok;
  reader->Close();
  return ok;
}

gsf2::GSF_DOCUMENT* PrimaryDocument(gsf2::SYSTEM_ROOT* system, const char* given) {
  std::string path = HostPath(given);
  // The capacity includes the terminating zero, so a path exactly as long as the capacity is
  // already too long.
  if (path.size() >= static_cast<std::size_t>(gsf2::GSF_OWNER::kPathCapacity)) {
    Messages().Print(vel::MSG_ERROR, "Path longer than 259 characters: ", given);
    return nullptr;
  }
  if (fs::System::IsFileExist(path.c_str()) != fs::FS_ERROR_NONE) {
    Messages().Print(vel::MSG_ERROR, "Can't open ", path.c_str());
    return nullptr;
  }
  gsf2::GSF_DOCUMENT* doc = system->GetDocument(path.c_str(), kEveryKind, &Messages());
  if (!doc) Messages().Print(vel::MSG_ERROR, "Can't read ", path.c_str());
  return doc;
}

}  // namespace gsf_tool
