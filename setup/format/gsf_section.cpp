#include "setup/format/gsf_section.h"

#include <cstdio>

#include "fs/text/file_text_reader.h"

namespace gsf2 {

GSF_SECTION::GSF_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader) : owner_(owner) {
  if (name) std::snprintf(name_, sizeof name_, "%s", name);
  if (reader) {
    std::snprintf(sourceFile_, sizeof sourceFile_, "%s", reader->GetFileName());
    line_ = reader->GetLine();
  }
}

}  // namespace gsf2
