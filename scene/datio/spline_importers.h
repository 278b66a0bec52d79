#pragma once

#include <cstdint>

#include "scene/hdl_import.h"
#include "math/curve/curve.h"

// Splines in scene files: a "SplineCommon" section announces how many splines
// its file holds, each "Spline" section holds one curve record and its keys,
// made usable in place. Layout of a "Spline" section (little-endian, native):
//   0  u32 position of the curve record in the section (0: none)
//   4  its name, zero-terminated, at most 260 bytes, padded to 16
//   the record: a curve::Curve whose keys field holds the position of its
//   keys in the section until imported.
// "SplineCommon": u32 capacity, u32 not used.
namespace datio {

inline constexpr std::uint32_t kSplineVersion = 0x20003;
inline constexpr int kMaxSplineLists = 16;
inline constexpr int kMaxSplineName = 260;

// The splines of one loader's file.
struct SplineList {
  std::int32_t capacity = 0;
  std::int32_t used = 0;
  curve::Curve** items = nullptr;  // capacity places, null for capacity 0
  sbf2::SBF_LOADER_FAST* key = nullptr;
};

class IMPORT_SPLINE_COMMON : public sbf2::HDL_IMPORT {
 public:
  IMPORT_SPLINE_COMMON();
  ~IMPORT_SPLINE_COMMON() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // The loader's list; null when it has none.
  SplineList* listOf(const sbf2::SBF_LOADER_FAST* loader);
  int listCount() const { return count_; }
  const SplineList& list(int i) const { return lists_[i]; }

 private:
  SplineList lists_[kMaxSplineLists];
  int count_ = 0;
};

class IMPORT_SPLINE_IMP : public sbf2::HDL_IMPORT {
 public:
  // lists() is null when the list importer could not be made.
  IMPORT_SPLINE_IMP();
  ~IMPORT_SPLINE_IMP() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  IMPORT_SPLINE_COMMON* lists() const { return lists_; }

 private:
  IMPORT_SPLINE_COMMON* lists_ = nullptr;
};

// True when both importers exist afterwards; a second call makes nothing.
bool createSplineImporters();
void destroySplineImporters();
IMPORT_SPLINE_IMP* splineImporter();

// The spline a scene-file reference names; null when the reference names no
// imported section or its section holds no spline.
curve::Curve* findSpline(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference);

}  // namespace datio
