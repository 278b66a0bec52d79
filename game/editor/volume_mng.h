#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/editor/ai_data.h"
#include "game/editor/gsf_export_import.h"

namespace editor {

// A manager of one kind of editor volume: what it holds and how its kind
// describes its types and subtypes.
class VolumeMngBase {
 public:
  explicit VolumeMngBase(std::uint8_t volumeClass) : volumeClass_(volumeClass) {}
  virtual ~VolumeMngBase() = default;

  virtual bool add(AIVolumesData* volume) = 0;
  virtual bool remove(AIVolumesData* volume) = 0;

  virtual const char* typeName() const = 0;
  virtual int volumeTypeCount() const = 0;
  // Null outside the types and subtypes.
  virtual const char* volumeTypeName(int type) const = 0;
  virtual int subtypeCount(int type) const = 0;
  virtual const char* subtypeName(int type, int subtype) const = 0;
  // The shape a subtype is made with; -1 outside them.
  virtual int shapeOf(int type, int subtype) const = 0;
  virtual std::uint32_t colorOf(int type, int subtype) const = 0;
  virtual math::Vector4 defaultSize() const = 0;

  // The class slot of the path manager it takes.
  std::uint8_t volumeClass() const { return volumeClass_; }

 private:
  std::uint8_t volumeClass_;
};

// The volumes of a scene with their unique names: point tests, drawing near
// the free camera, and the export as a setup file, its header and a names
// file of "#define NAME number" lines that can be read back.
class VolumeMng : public GSFExportImport, public VolumeMngBase {
 public:
  static constexpr std::int32_t kMaxVolumes = 2048;
  static constexpr std::int32_t kMaxNames = 2048;
  static constexpr std::size_t kTableNameCapacity = 256;
  // Room for a name in a volume record.
  static constexpr std::size_t kMaxNameLength = AIVolumesData::kNameBytes - 1;
  static constexpr float kDrawDistance = 50.0f;
  static constexpr float kLabelRayLength = 1000.0f;

  struct NameEntry {
    char name[kTableNameCapacity];
    std::int32_t number;
  };

  explicit VolumeMng(std::uint8_t volumeClass);
  ~VolumeMng() override;
  VolumeMng(const VolumeMng&) = delete;
  VolumeMng& operator=(const VolumeMng&) = delete;

  // Names the volume and keeps it; refused for null, a volume already held
  // and beyond kMaxVolumes.
  bool add(AIVolumesData* volume) override;
  // False when it is not held. Its name stays in the table.
  bool remove(AIVolumesData* volume) override;

  static bool isPointInside(const AIVolumesData& volume, const math::Vector4& point);

  // The unique name of the volume, entered into the name table under its
  // number; a volume without a name takes it into its record too. The
  // volume's own name, "UNKNOWN<number>" without one, with letters added
  // while it is taken ("A", "B" ... "Z", "ZA" ...); one that cannot be made
  // free within a record's 31 characters becomes the default name.
  void assignName(AIVolumesData* volume);
  // "VOLUME<n>" with the first n from the volume's number upwards that no
  // name of the table has (for the table's entries of other numbers).
  void defaultName(const AIVolumesData& volume, char* out, std::size_t size) const;

  // Every volume within kDrawDistance of the free camera, through the debug
  // helper: its shape in its type's colour and its name above the ground.
  void draw() const;

  // The setup file under the export name (which must hold ".gsf"), its
  // header (".gsh" in its place) and the names file (from the last '.' on
  // replaced by "Names.gsh"). False, with "Error open file", when one cannot be written.
  bool exportData() const;
  // Reads the names file back in place of the name table: every line of
  // three words, the third a number, gives the second word and the number.
  // Words of more than 255 characters leave their line out. False when the
  // file cannot be read.
  bool readNamesFile();
  bool readNamesFile(const char* path);

  std::int32_t count() const { return count_; }
  AIVolumesData* volume(std::int32_t i) const { return i >= 0 && i < count_ ? volumes_[i] : nullptr; }
  std::int32_t nameCount() const { return nameCount_; }
  const NameEntry* nameEntry(std::int32_t i) const { return i >= 0 && i < nameCount_ ? &names_[i] : nullptr; }
  // The table's name of a number, or null.
  const char* nameOf(std::int32_t number) const;

 private:
  // Whether a table entry of another number has the name.
  bool nameTaken(const char* name, std::int32_t number) const;
  void enterName(const char* name, std::int32_t number);

  AIVolumesData** volumes_;
  std::int32_t count_ = 0;
  NameEntry* names_;
  std::int32_t nameCount_ = 0;
};

// The AI volumes' descriptions: the type "Single Volume" with the subtypes
// "Box", "Sphere" and "Prizm".
class AIVolumeMngBase : public VolumeMng {
 public:
  static constexpr const char* kExportName = "Volumes.gsf";

  explicit AIVolumeMngBase(std::uint8_t volumeClass) : VolumeMng(volumeClass) {}

  const char* typeName() const override { return "AIVolume"; }
  int volumeTypeCount() const override { return 1; }
  const char* volumeTypeName(int type) const override;
  int subtypeCount(int type) const override;
  const char* subtypeName(int type, int subtype) const override;
  int shapeOf(int type, int subtype) const override;
  std::uint32_t colorOf(int type, int subtype) const override;
  math::Vector4 defaultSize() const override { return {1, 1, 1, 0}; }
};

// The manager of the AI volumes, the one the "AIVolume" sections go to.
class AIVolumeMng : public AIVolumeMngBase, public cstl::Singleton<AIVolumeMng> {
 public:
  AIVolumeMng() : AIVolumeMngBase(0) {}
};

}  // namespace editor
