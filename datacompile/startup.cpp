#include "datacompile/startup.h"

#include "datacompile/rtti/rtti_table.h"

namespace datacompile {

namespace {

bool gStarted = false;

}  // namespace

void startup(const char* folder, const char* programPath) {
  // Dumping sorts the table first; without a folder, or one that cannot take
  // the file, nothing else changes.
  if (folder && *folder) rttiTable().dump(folder, programPath ? programPath : "");
  gStarted = true;
}

void shutdown() {}

bool isStarted() { return gStarted; }

}  // namespace datacompile
