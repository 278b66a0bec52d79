// gsf-edit: the window of "gsf edit FILE [DIALOG]", run by gsf with its own
// arguments; the settings are gsf's.
#include <cstdio>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "platform/ui/ui.h"
#include "setup/items/dialog_section.h"
#include "tools/gsf/dialog_editor.h"
#include "tools/gsf/settings.h"

int main(int argc, char** argv) {
  gsf_tool::Settings settings;
  std::vector<std::string> words;
  if (!gsf_tool::ParseArguments(argc, argv, &settings, &words) || words.size() < 2 || words.size() > 3 ||
      words[0] != "edit") {
    std::fputs("usage: gsf edit FILE [DIALOG]\n", stderr);
    return 2;
  }
  if (!fs::System::Create(false)) {
    std::fputs("gsf: no file system\n", stderr);
    return 1;
  }
  const char* roots[] = {"/"};
  fs::System::MountDrives(roots);
  gsf2::DIALOG_SECTION::Register();
  int result = 1;
  {
    std::unique_ptr<gsf2::SYSTEM_ROOT> system = gsf_tool::MakeSystem(settings);
    gsf_tool::DIALOG_EDITOR editor(system.get(), stdout);
    // The file is checked before a window is asked for.
    if (system && editor.Load(words[1].c_str(), words.size() == 3 ? words[2].c_str() : nullptr)) {
      if (platform::ui::startGtk()) {
        result = editor.Run();
      } else {
        std::fputs("gsf: no display for the window\n", stderr);
      }
    }
  }
  fs::System::Destroy();
  return result;
}
