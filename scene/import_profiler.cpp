/*
 * Accumulates import counts and times per section type in a global list while switched on.
 */
#include "scene/import_profiler.h"

#include <string>
#include <vector>

#include "core/cstl/strings.h"
#include "core/log/log_sink.h"
#include "scene/scene_format.h"

namespace sbf2 {

namespace {

struct TypeTotal {
  std::string type;
  std::uint64_t imports;
  std::uint64_t microseconds;
};

bool gOn = false;
std::vector<TypeTotal> gTotals;

}  // namespace

void importProfilerSwitch(bool on) {
  // Only the change from off to on clears the totals. Switching off keeps them for a later report.
  if (on && !gOn) gTotals.clear();
  gOn = on;
}

bool importProfilerOn() { return gOn; }

void importProfilerAdd(const char* typeName, std::uint64_t microseconds) {
  if (!gOn || !typeName) return;
  for (TypeTotal& t : gTotals) {
    // Letter case is ignored and the first spelling seen is the one reported. Two imports of 300
    // and 200 microseconds give 2 sections, 500 us.
    if (cstl::compareNoCase(t.type.c_str(), typeName) != 0) continue;
    ++t.imports;
    t.microseconds += microseconds;
    return;
  }
  gTotals.push_back({typeName, 1, microseconds});
}

void importProfilerReport() {
  if (gTotals.empty()) {
    vel::logSink(vel::MSG_REPORT, kLogChannel, "import profiler: no section imported");
    return;
  }
  for (const TypeTotal& t : gTotals)
    vel::logSinkf(vel::MSG_REPORT, kLogChannel, "import profiler: \"%s\" %llu sections, %llu us", t.type.c_str(),
                  static_cast<unsigned long long>(t.imports), static_cast<unsigned long long>(t.microseconds));
}

}  // namespace sbf2
