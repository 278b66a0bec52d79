#pragma once

#include "setup/format/gsf_section.h"

namespace gsf2 {

// A ".Text" section: free text kept line by line, each line ended by "\n".
class TEXT_SECTION : public GSF_SECTION {
 public:
  // Longest text plus its terminator.
  static constexpr int kTextCapacity = 8192;

  TEXT_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader);
  ~TEXT_SECTION() override;

  // The body after the keyword "Text" up to ".End"; null after a failure,
  // which the reader has reported.
  static TEXT_SECTION* Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader);

  int GetKind() const override { return GSF_SECTION_TEXT; }
  bool Write(fs::FILE_TEXT_WRITER* writer) override;

  // Null when the section holds no text.
  const char* GetText() const { return text_; }

 private:
  char* text_ = nullptr;
};

}  // namespace gsf2
