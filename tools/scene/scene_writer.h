#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "math/curve/curve.h"
#include "tools/image_writer/image_writer.h"

// Lays a scene out as a set of files the scene loader reads: the primary file
// (header, tables, strings, lists and its own sections' bytes) and plain data
// files holding the other sections' bytes. Sections start at multiples of 16
// in their files. Tests keep the offsets it reports to damage files on purpose.
namespace tools::scene {

struct SceneSection {
  std::string type;  // "" only for the root, which the writer adds itself
  std::uint32_t version = 0;
  std::uint8_t file = 0;
  std::uint8_t loadFlags = 0;
  // Section indices; with kWaitOnly set the section waits without requesting.
  std::vector<std::uint16_t> dependencies;
  std::vector<std::uint8_t> bytes;
};

struct SceneFile {
  std::string name;  // relative to the primary file's folder
  std::uint8_t holdCount = 0;
  std::vector<std::uint8_t> holds;
};

// Where the writer put things in the primary file.
struct SceneLayout {
  std::uint32_t fileTable = 0;     // first file entry
  std::uint32_t sectionTable = 0;  // first section entry
  std::vector<std::uint32_t> records;
  std::vector<std::uint32_t> dataOffsets;
};

class SceneWriter {
 public:
  static constexpr std::uint16_t kWaitOnly = 0x8000;

  SceneWriter();

  // File index of a new file of the set (1 and up; 0 is the primary file).
  std::uint8_t addFile(const std::string& name, std::uint8_t holdCount = 0, std::vector<std::uint8_t> holds = {});
  // Section index (the root is section 0).
  std::uint16_t addSection(SceneSection section);
  void setRootDependencies(std::vector<std::uint16_t> dependencies);
  void setHolds(std::uint8_t file, std::uint8_t holdCount, std::vector<std::uint8_t> holds);
  void setPlatform(const std::string& platform) { platform_ = platform; hasPlatform_ = true; }
  void omitPlatform() { hasPlatform_ = false; }
  void omitFileId() { hasFileId_ = false; }
  void setHeaderTexts(const std::string& first, const std::string& second) { text1_ = first; text2_ = second; }
  void setDroppedText(const std::string& text) { dropped_ = text; hasDropped_ = true; }
  void setInlineText(const std::string& text) { inline_ = text; hasInline_ = true; }
  void setFileId(std::uint32_t id) { fileId_ = id; hasFileId_ = true; }

  // Section bytes may change after the tables are laid out: references stay.
  void setSectionBytes(std::uint16_t section, std::vector<std::uint8_t> bytes);
  // The section's reference (its table entry's offset in the primary file),
  // valid once every file and section has been added; 0 when the scene is refused.
  std::uint32_t sectionReference(std::uint16_t section);

  std::uint32_t fileCount() const { return static_cast<std::uint32_t>(files_.size()); }
  const std::string& fileName(std::uint32_t j) const { return files_.at(j).name; }
  std::uint32_t sectionCount() const { return static_cast<std::uint32_t>(sections_.size()); }

  // One byte vector per file, the primary first; false with error() for a scene the format cannot hold.
  bool write(std::vector<std::vector<std::uint8_t>>* files, SceneLayout* layout = nullptr);
  const std::string& error() const { return error_; }

 private:
  bool check();

  std::vector<SceneFile> files_;
  std::vector<SceneSection> sections_;
  std::string platform_ = "PC", text1_, text2_, dropped_, inline_;
  bool hasPlatform_ = true, hasDropped_ = false, hasInline_ = false, hasFileId_ = true;
  std::uint32_t fileId_ = 0;
  std::string error_;
};

// Section bytes holding a compiled-data image of what the writer was given, in
// stream form: the root offset word at 0, the image at 16. False when the
// writer refuses the objects.
template <typename T>
bool imageSection(datacompile::ImageWriter& writer, const T* root, std::vector<std::uint8_t>* out) {
  datacompile::ImageBuffer image;
  if (!writer.writeStream(image, 0, root)) return false;
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  out->assign(bytes, bytes + image.size());
  return true;
}
// Section bytes holding a described record: the prefix, then the record at the next multiple of 16.
std::vector<std::uint8_t> describedRecordSection(const std::vector<std::uint8_t>& prefix,
                                                 const std::vector<std::uint8_t>& record);
// A section of a described record: the record at its start under the record's
// version word, (layout version << 16) | record size.
SceneSection describedRecord(const std::string& type, std::uint32_t versionWord, std::uint8_t file,
                             const std::vector<std::uint8_t>& record);

// "SplineCommon" section bytes: the capacity, then a word nobody reads.
std::vector<std::uint8_t> splineCommonSection(std::int32_t capacity);
// Where splineSection put the record and its keys.
struct SplineLayout {
  std::uint32_t record = 0;
  std::uint32_t keys = 0;
};
// "Spline" section bytes (version datio's 0x20003) holding the curve's record
// and keys natively, the keys field their position; without a curve, none.
std::vector<std::uint8_t> splineSection(const std::string& name, const curve::Curve* spline,
                                        SplineLayout* layout = nullptr);

// The bytes of a plain record in its native layout.
template <typename T>
std::vector<std::uint8_t> recordBytes(const T& record) {
  auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  return std::vector<std::uint8_t>(bytes, bytes + sizeof record);
}

}  // namespace tools::scene
