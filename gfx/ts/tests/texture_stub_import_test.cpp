/*
 * Tests the import and release of texture stub sections without a loader. Each test writes a
 * compiled image into memory, feeds it to the importer through a memory reader, and checks which
 * record the importer's data pointer shows afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/tests/log_capture.h"
#include "datacompile/type/layout.h"
#include "fs/streams/file_bin_reader.h"
#include "gfx/ts/texture_stub.h"
#include "tools/image_writer/image_writer.h"

namespace ts {
namespace {

// The reader works on the memory of bytes. Members are destroyed in reverse order, so the reader
// goes first.
struct Section {
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
};

class TextureStubImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stub importer lives strictly inside the lifetime of this instance: made after it here,
    // and reset before it in TearDown.
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    stub_ = std::make_unique<TextureStubImport>();
  }
  void TearDown() override {
    stub_.reset();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }
  Section write() {
    Section s;
    TextureStubData record;
    datacompile::ImageWriter writer;
    writer.add(&record);
    EXPECT_TRUE(writer.writeStream(s.bytes, 0, &record));
    return s;
  }
  // A size of 0 means the whole image; another size shows the reader only that many leading bytes.
  bool import(Section& s, std::uint32_t version = TextureStubImport::kVersion, std::size_t size = 0) {
    s.reader.reset(fs::FILE_BIN_READER::createOnMemory(s.bytes.data(), size ? size : s.bytes.size(), false));
    return stub_->OnDataImport(nullptr, version, s.bytes.data(), s.reader.get(), 0, nullptr);
  }
  void release(Section& s) {
    // Starts the release at the beginning of the image, wherever the import left the reader.
    s.reader->Seek(0, fs::FS_SEEK_SET);
    stub_->OnRelease(nullptr, TextureStubImport::kVersion, s.bytes.data(), s.reader.get(), 0);
  }

  std::unique_ptr<TextureStubImport> stub_;
};

TEST(TextureStubRecord, IsOneHandleInTheFourByteLayout) {
  EXPECT_EQ(datacompile::layoutOf<TextureStubData>(datacompile::layout32()).size, 4u);
}

TEST_F(TextureStubImportTest, WrongVersionsAndBrokenImagesAreDeclined) {
  const struct {
    std::uint32_t version;
    std::size_t size;  // 0: whole
    // Versions 0 and 2 lie on either side of the accepted 1, sizes 6 and 20 cut the image short,
    // and the last case keeps its full length with every byte zero.
    bool zeroed;
  } cases[] = {{0, 0, false}, {2, 0, false}, {1, 6, false}, {1, 20, false}, {1, 0, true}};
  for (const auto& c : cases) {
    Section s = write();
    if (c.zeroed) std::memset(s.bytes.data(), 0, s.bytes.size());
    testing_output::LogCapture log;
    EXPECT_FALSE(import(s, c.version, c.size)) << c.version << " " << c.size;
    EXPECT_NE(log.text().find("TextureStub"), std::string::npos) << log.text();
    EXPECT_EQ(stub_->data, nullptr);
  }
}

TEST_F(TextureStubImportTest, AReleaseForgetsOnlyItsOwnStub) {
  Section first = write(), second = write();
  ASSERT_TRUE(import(first));
  ASSERT_TRUE(import(second));
  TextureStubData* shown = stub_->data;
  ASSERT_NE(shown, nullptr);
  // The second import has replaced the shown record, so releasing the first must not clear it.
  release(first);
  EXPECT_EQ(stub_->data, shown);
  release(second);
  EXPECT_EQ(stub_->data, nullptr);
}

}  // namespace
}  // namespace ts
