/*
 * Writes widget trees as binary sections and feeds them to the importer, checking what it takes,
 * finds, replaces, refuses and releases. A test makes a buffer with section() or written(), passes
 * it to import() under a reference number, and later gives the same buffer and number to
 * release(). The buffers stay in sections_ until the test ends, so the importer can work on their
 * bytes meanwhile. Prototypes it takes are then found by name, either directly or through the
 * factory's Create.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datacompile/image/image_format.h"
#include "datacompile/type/compiled_type.h"
#include "fs/streams/file_bin_reader.h"
#include "gui/tests/widget_fixture.h"
#include "gui/widget/widget_file.h"
#include "gui/widget/widget_importer.h"
#include "scene/hdl_import.h"
#include "tools/image_writer/image_writer.h"

namespace guitest {
namespace {

using namespace widget::gui;

// "Widget" sections as the widget compiler writes them, handed to the
// importer the way the scene loader does.
class WidgetImporterTest : public WidgetTreeTest {
 protected:
  void SetUp() override {
    WidgetTreeTest::SetUp();
    // The import registry comes before the importer and is destroyed after it.
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(WidgetImporter::create());
  }
  void TearDown() override {
    WidgetImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    WidgetTreeTest::TearDown();
  }
  static WidgetImporter& importer() { return *WidgetImporter::get(); }

  // The section of a UI file, with a source file named when one is given.
  datacompile::ImageBuffer& section(const char* file, const char* sourceFile = nullptr) {
    WidgetProto proto;
    EXPECT_TRUE(proto.load(file));
    if (sourceFile) WidgetProto::setString(proto.sourceFile, sourceFile);
    WidgetRecordTree records;
    EXPECT_TRUE(records.build(proto));
    // The prototype and its records are locals, so they are written out before this returns. The
    // buffer itself belongs to sections_.
    return written(records.root(), &records);
  }
  template <typename Root>
  datacompile::ImageBuffer& written(const Root* root, const WidgetRecordTree* records = nullptr) {
    // Takes a root of whatever record type and does not check its shape, which lets a test write
    // broken trees and foreign types too.
    datacompile::ImageWriter writer;
    writer.add(root);
    if (records) {
      for (const PropertyNumber* p : records->numbers()) writer.add(p);
      for (const PropertyString* p : records->strings()) writer.add(p);
      for (const PropertyColor* p : records->colors()) writer.add(p);
    }
    // Tests hold several of these references at once. Each buffer is allocated separately, so they
    // stay valid when the vector grows.
    auto& out = *sections_.emplace_back(std::make_unique<datacompile::ImageBuffer>());
    EXPECT_TRUE(writer.writeStream(out, 0, root));
    return out;
  }
  bool import(datacompile::ImageBuffer& bytes, std::uint32_t reference, std::uint32_t version = 9,
              std::size_t size = 0) {
    // A size of 0 means the whole buffer; a smaller one makes the reader end early, as in a
    // section cut in half.
    std::unique_ptr<fs::FILE_BIN_READER> reader(
        fs::FILE_BIN_READER::createOnMemory(bytes.data(), size ? size : bytes.size(), false));
    return importer().OnDataImport(nullptr, version, bytes.data(), reader.get(), reference, nullptr);
  }
  void release(datacompile::ImageBuffer& bytes, std::uint32_t reference) {
    std::unique_ptr<fs::FILE_BIN_READER> reader(fs::FILE_BIN_READER::createOnMemory(bytes.data(), bytes.size(), false));
    importer().OnRelease(nullptr, 9, bytes.data(), reader.get(), reference);
  }

  std::vector<std::unique_ptr<datacompile::ImageBuffer>> sections_;
};

TEST_F(WidgetImporterTest, OnlyVersion9IsTakenAndEachSectionOnce) {
  EXPECT_FALSE(import(section("tree.ui"), 1, 8));
  EXPECT_EQ(importer().count(), 0u);
  datacompile::ImageBuffer& tree = section("tree.ui");
  EXPECT_TRUE(import(tree, 1));
  // The buffer is new but the reference 1 is taken, and that is what refuses it. The same tree
  // under other references is accepted, as the next test does.
  EXPECT_FALSE(import(section("tree.ui"), 1));
  EXPECT_EQ(importer().count(), 1u);
  // The lookup ignores letter case, as the differing spellings of this name in the tests show.
  ASSERT_NE(importer().getProto("menu"), nullptr);
  EXPECT_EQ(importer().getProto("menu")->children.count(), 2u);
  release(tree, 1);
  EXPECT_EQ(importer().count(), 0u);
}

TEST_F(WidgetImporterTest, AFullTableRefusesTheSectionAndLeavesItUnloaded) {
  for (std::uint32_t i = 0; i < WidgetImporter::kCapacity; ++i) ASSERT_TRUE(import(section("tree.ui"), i + 1));
  root().write("extra.ui", "<ui><widget class=\"QMainWindow\" name=\"Extra\"/></ui>");
  datacompile::ImageBuffer& extra = section("extra.ui");
  // A copy of the bytes from before the attempt. Comparing it afterwards shows that a refusal for
  // lack of room comes before anything in the section is changed.
  std::vector<std::byte> before(extra.data(), extra.data() + extra.size());
  EXPECT_FALSE(import(extra, 1000));
  EXPECT_EQ(importer().count(), WidgetImporter::kCapacity);
  EXPECT_EQ(importer().getProto("Extra"), nullptr);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), extra.data()));
  // Section i was imported under reference i + 1. The refused section stands last in sections_ and
  // needs no release.
  for (std::uint32_t i = 0; i < WidgetImporter::kCapacity; ++i) release(*sections_[i], i + 1);
  EXPECT_EQ(importer().count(), 0u);
}

TEST_F(WidgetImporterTest, CreatePrefersTheImportedPrototype) {
  ASSERT_TRUE(factory().LoadProtos(pathOf("protos.xml").c_str()));
  datacompile::ImageBuffer& signals = section("signals.ui");
  ASSERT_TRUE(import(signals, 7));
  // "Second" is listed; an imported "second" is found first, letter case aside.
  WidgetProto* imported = importer().getProto("MENU");
  ASSERT_NE(imported, nullptr);
  // Renaming the imported prototype makes both sources answer to the same name, so the factory has
  // to choose between them.
  WidgetProto::setString(imported->name, "second");
  Widget* made = factory().Create("Second");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getProto(), imported);
  factory().Destroy(made);
  release(signals, 7);
}

TEST_F(WidgetImporterTest, ReleaseDestroysWhatWasBuiltALayoutTopIncluded) {
  root().write("column.ui",
               "<ui><widget class=\"QVBoxLayout\" name=\"Column\"><widget class=\"QWidget\" name=\"Cell\"/></widget></ui>");
  datacompile::ImageBuffer& column = section("column.ui");
  datacompile::ImageBuffer& tree = section("tree.ui");
  ASSERT_TRUE(import(column, 1));
  ASSERT_TRUE(import(tree, 2));
  ASSERT_NE(factory().Create("column"), nullptr);
  ASSERT_NE(factory().Create("Menu"), nullptr);
  // A second tree from the same prototype. Releasing the section has to destroy both, and also the
  // column, whose top is a layout and not a main window.
  ASSERT_NE(factory().Create("Menu"), nullptr);
  release(column, 1);
  release(tree, 2);
  EXPECT_EQ(factory().builtWidgets().count(), 0u);
  EXPECT_EQ(factory().activeWidgets().count(), 0u);
}

TEST_F(WidgetImporterTest, ASourceFileReplacesTheCompiledTree) {
  datacompile::ImageBuffer& bytes = section("tree.ui", "signals.ui");
  ASSERT_TRUE(import(bytes, 3));
  WidgetProto* proto = importer().getProto("Menu");
  ASSERT_NE(proto, nullptr);
  // "A" comes from signals.ui, so finding it shows that the source file's tree took the place of
  // the compiled one.
  EXPECT_NE(proto->findChild("A", "QWidget"), nullptr);
  EXPECT_NE(proto->sourcePath, nullptr);
  release(bytes, 3);
  // A source file that does not load keeps the compiled tree.
  datacompile::ImageBuffer& kept = section("tree.ui", "no_such.ui");
  ASSERT_TRUE(import(kept, 4));
  EXPECT_NE(importer().getProto("Menu")->findChild("Left", "QWidget"), nullptr);
  release(kept, 4);
}

// Images the writer accepts but whose records do not form a tree, and
// streams that hold no widget image at all: each is refused, nothing kept.
TEST_F(WidgetImporterTest, MalformedSectionsAreRefused) {
  WidgetProtoRecord self;  // its own child
  self.children.pushBack(&self);
  WidgetProtoRecord looped, first, second;  // a children list whose last node leads back to the first
  looped.children.pushBack(&first);
  looped.children.pushBack(&second);
  // The list now has no null end, so a reader that only follows next would never stop.
  looped.children.tail()->next = looped.children.head();
  // The records point at each other inside the vector, so it gets its full size at once and must
  // not grow after the linking.
  std::vector<WidgetProtoRecord> chain(kMaxWidgetDepth + 1);  // one level too deep
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].children.pushBack(&chain[i + 1]);
  WidgetFile file;  // an image of another root type
  datacompile::ImageBuffer& valid = section("tree.ui");
  datacompile::ImageBuffer& damaged = section("tree.ui");
  std::memset(damaged.data() + datacompile::kStreamImageAlignment, 0xFF, 4);  // the image's block count

  struct Case {
    const char* what;
    datacompile::ImageBuffer* bytes;
    std::size_t size;
  };
  const Case cases[] = {
      {"its own child", &written(&self), 0},
      {"a looping list", &written(&looped), 0},
      {"too deep", &written(chain.data()), 0},
      {"another root type", &written(&file), 0},
      {"a damaged header", &damaged, 0},
      {"cut in half", &valid, valid.size() / 2},
  };
  // A fresh reference for each case, so that no refusal can be put down to a repeated one.
  std::uint32_t reference = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(import(*c.bytes, reference++, 9, c.size));
    EXPECT_EQ(importer().count(), 0u);
  }
  // Opens the ring again, so that the list has an end when its destructor runs.
  looped.children.tail()->next = nullptr;
  // The deepest tree that is taken.
  chain.pop_back();
  // The new last record still pointed at the one just removed. With that link gone the chain holds
  // exactly kMaxWidgetDepth records.
  chain.back().children.clear();
  EXPECT_TRUE(import(written(chain.data()), reference));
  // The last buffer is the one written in the line above, and reference has not moved since its
  // import.
  release(*sections_.back(), reference);
}

}  // namespace
}  // namespace guitest
