/*
 * Reads a setup document from a string and writes it back to one, so tests need no file on disk.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fs/streams/file_stream_mem.h"
#include "fs/tests/message_capture.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_text_reader.h"

constexpr std::uint32_t kReadableKinds = gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_TEXT;

// Reads text as the setup file `name` into doc; the reader's error count into errors.
inline bool readDocument(gsf2::GSF_DOCUMENT* doc, const std::string& text, MessageCapture* out,
                         std::uint32_t mask = kReadableKinds, const char* name = "doc.gsf",
                         std::uint32_t* errors = nullptr) {
  // The reader gets this name, not the document's own path, so messages say doc.gsf unless the
  // test passes another.
  gsf2::_GSF_TEXT_READER* reader =
      gsf2::_GSF_TEXT_READER::OpenOnMemory(name, text.data(), text.size(), doc->GetOwner(), out);
  EXPECT_NE(reader, nullptr);
  if (!reader) return false;
  bool ok = doc->Read(mask, 1, reader);
  // The count is taken before Close, after which the reader is not touched again.
  if (errors) *errors = reader->GetErrorCount();
  reader->Close();
  return ok;
}

// The bytes the document writes, or "<failed>".
inline std::string writeDocument(gsf2::GSF_DOCUMENT* doc, MessageCapture* out = nullptr) {
  auto* stream = new fs::FILE_STREAM_MEM_WRITE(1 << 16);
  auto* writer = new fs::FILE_TEXT_WRITER("w", stream, out);
  bool ok = doc->Write(writer);
  // The bytes are copied out before Close for the same reason: stream and writer are not used
  // afterwards.
  std::string bytes(stream->GetFileSize(), '\0');
  if (!bytes.empty()) stream->FillMemoryPtr(bytes.data(), bytes.size());
  writer->Close();
  return ok ? bytes : "<failed>";
}
