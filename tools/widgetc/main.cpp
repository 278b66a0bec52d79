// widgetc: compiles UI files into the "Widget" sections of scene files.
//   widgetc <file.ui> <output.widget>
//   widgetc <list.xml> <output folder>
// A UI file gives one section. A "WidgetProtoList" gives one section per
// entry, written into the folder as NAME.widget, NAME its "name" attribute.
// sbfpack packs a section with `section Widget version=9 from=PATH`.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "tools/host_file/host_file.h"
#include "tools/widgetc/widget_compile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: widgetc <file.ui|list.xml> <output>\n");
    return 2;
  }
  const char* roots[] = {"/"};
  if (!fs::System::Create(false)) {
    std::fprintf(stderr, "widgetc: the file system cannot start\n");
    return 1;
  }
  fs::System::MountDrives(roots);
  std::string error;
  bool ok = false;
  {
    std::vector<std::unique_ptr<widget::gui::WidgetProto>> protos;
    bool isList = false;
    tools::RunFiles run;
    run.addInput(argv[1]);
    ok = widgetc::readWidgetInput(argv[1], &protos, &isList, &error);
    std::vector<std::string> targets;
    for (std::size_t i = 0; ok && i < protos.size(); ++i) {
      if (!isList) {
        targets.push_back(argv[2]);
        continue;
      }
      std::string name = widgetc::sectionFileName(*protos[i]);
      if (name.empty()) {
        error = std::string(argv[1]) + ": the entry name \"" + (protos[i]->name ? protos[i]->name : "") +
                "\" is no plain file name";
        ok = false;
      }
      targets.push_back((std::filesystem::path(argv[2]) / name).string());
    }
    if (ok && isList) {
      std::error_code made;
      std::filesystem::create_directories(argv[2], made);
    }
    for (std::size_t i = 0; ok && i < protos.size(); ++i) {
      std::vector<std::uint8_t> section;
      ok = widgetc::widgetSection(*protos[i], &section, &error);
      if (ok && !run.add(targets[i], section)) {
        error = run.error();
        ok = false;
      }
    }
    if (ok && !run.commit()) {
      error = run.error();
      ok = false;
    }
  }
  fs::System::Destroy();
  if (!ok) std::fprintf(stderr, "widgetc: %s\n", error.c_str());
  return ok ? 0 : 1;
}
