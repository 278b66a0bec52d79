// sndproject: compiles a sound description into the project and bank images
// and the bank's Ogg Vorbis files.
//   sndproject [--layout32] <description> <output folder>
// writes <output folder>/sound.prj, sound.bnk and sound/<name>.ogg;
// "--layout32" lays the images out for 32-bit readers. The description's
// lines are listed in tools/soundproject/description.h.
#include <cstdio>
#include <cstring>

#include "fs/drives/system.h"
#include "tools/soundproject/description.h"
#include "tools/soundproject/project_builder.h"

int main(int argc, char** argv) {
  bool layout32 = argc > 1 && std::strcmp(argv[1], "--layout32") == 0;
  int first = layout32 ? 2 : 1;
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: sndproject [--layout32] <description> <output folder>\n");
    return 2;
  }
  using namespace tools::soundproject;
  const char* roots[] = {"/"};
  if (!fs::System::Create(false)) {
    std::fprintf(stderr, "sndproject: the file system cannot start\n");
    return 1;
  }
  fs::System::MountDrives(roots);
  Problems problems;
  Description d;
  Output out;
  bool ok = readDescription(argv[first], &d, &problems) &&
            build(d, layout32 ? datacompile::layout32() : datacompile::nativeLayout(), &out, &problems) &&
            writeOutput(out, argv[first + 1], &problems);
  fs::System::Destroy();
  return ok ? 0 : 1;
}
