#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/vel/output.h"
#include "setup/format/gsf_document.h"
#include "setup/format/system_root.h"

// What the gsf commands share: their settings, the setup system made from
// them and the way a file is read.
namespace gsf_tool {

// Every kind of section; ".Dialog" ones once their reader is registered.
inline constexpr std::uint32_t kEveryKind =
    gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_DIALOG | gsf2::GSF_READ_TEXT;

struct Settings {
  std::vector<std::string> includeFolders;
  std::vector<std::string> defines;
  std::vector<std::string> sourceFolders;
  std::string platform;
};

// The commands' messages, on standard error.
vel::OUTPUT& Messages();

std::string HostPath(const char* path);

// The settings out of the arguments, the rest in order into words; false
// for a setting without its value or an unknown platform.
bool ParseArguments(int argc, char** argv, Settings* settings, std::vector<std::string>* words);

// A system with the settings; null (after a message) when one is refused.
std::unique_ptr<gsf2::SYSTEM_ROOT> MakeSystem(const Settings& settings);

// Reads a file into doc; false when the read failed or the reader counted an error.
bool ReadFile(gsf2::GSF_DOCUMENT* doc, const char* given);

// The system's document of the file, read with every kind; null after a message.
gsf2::GSF_DOCUMENT* PrimaryDocument(gsf2::SYSTEM_ROOT* system, const char* given);

}  // namespace gsf_tool
