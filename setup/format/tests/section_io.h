#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/drives/system.h"
#include "fs/streams/file_stream_mem.h"
#include "fs/tests/message_capture.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_section.h"

// Reads a section of kind S from text whose first line is the rest of its dot line.
template <class S>
std::unique_ptr<S> readSection(const std::string& text, MessageCapture* out) {
  fs::FILE_TEXT_READER* reader = fs::System::OpenTextReaderOnMemory("s.gsf", text.data(), text.size(), out);
  EXPECT_NE(reader, nullptr);
  if (!reader) return nullptr;
  reader->SetCommentMarker("//");
  EXPECT_TRUE(reader->ReadLine(false));
  std::unique_ptr<S> section(S::Read(nullptr, reader));
  reader->Close();
  return section;
}

// The bytes the section writes, or "<failed>" with the messages in out.
inline std::string writeSection(gsf2::GSF_SECTION* section, MessageCapture* out = nullptr) {
  auto* stream = new fs::FILE_STREAM_MEM_WRITE(4096);
  auto* writer = new fs::FILE_TEXT_WRITER("w", stream, out);
  bool ok = section->Write(writer);
  std::string bytes(stream->GetFileSize(), '\0');
  if (!bytes.empty()) stream->FillMemoryPtr(bytes.data(), bytes.size());
  writer->Close();
  return ok ? bytes : "<failed>";
}
