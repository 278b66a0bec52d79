// pathprof: makes a path profile of a track's centre-line.
//   pathprof <centre-line> <output>
// The output is a compiled-data image of one car_path::PathProfile in
// stream form: the bytes of a "RespawnProfile" section (version 0), and the
// profile file the car compiler's AI controller data takes. The same line
// always gives the same bytes. The centre-line's statements are listed in
// tools/pathprof/centre_line.h.
#include <cstdio>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "tools/host_file/host_file.h"
#include "tools/pathprof/centre_line.h"
#include "tools/pathprof/profile_sampler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pathprof <centre-line> <output>\n");
    return 2;
  }
  const char* roots[] = {"/"};
  if (!fs::System::Create(false)) {
    std::fprintf(stderr, "pathprof: the file system cannot start\n");
    return 1;
  }
  fs::System::MountDrives(roots);
  std::vector<std::string> errors;
  bool ok = false;
  {
    pathprof::CentreLine line;
    car_path::PathProfile profile{};
    std::vector<std::uint8_t> bytes;
    std::string error;
    ok = pathprof::readCentreLine(argv[1], &line, &errors) && pathprof::sampleProfile(line, &profile, &error) &&
         pathprof::profileSection(profile, &bytes, &error);
    tools::RunFiles run;
    run.addInput(argv[1]);
    if (ok) ok = run.add(argv[2], bytes) && run.commit();
    if (!error.empty())
      errors.push_back(error);
    else if (!ok && !run.error().empty())
      errors.push_back(run.error());
  }
  fs::System::Destroy();
  for (const std::string& e : errors) std::fprintf(stderr, "pathprof: %s\n", e.c_str());
  return ok ? 0 : 1;
}
