/*
 * Admits a particle parameter section in steps: version, compiled image, atlas bounds, curve
 * table, and only then publication as the reference object. A failed step logs an error and
 * returns false without publishing anything. Release runs the other way, withdrawing the object
 * before the record is given back.
 */
#include "gfx/particle/anim_directional_params_importer.h"

#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "scene/import_context.h"
#include "scene/sbf_loader_fast.h"
#include "gfx/particle/anim_directional_params.h"

namespace part {

namespace {

constexpr char kChannel[] = "part";

// The frames atlasColumns x atlasRows name lie in the section's bytes.
bool framesInSection(const AnimDirectionalParams& p, const void* data, std::uint64_t size) {
  // Both counts must be positive before the unsigned casts below, which would turn a negative one
  // into a huge number.
  if (!p.atlasFrames || p.atlasColumns <= 0 || p.atlasRows <= 0) return false;
  std::uint64_t frames = std::uint64_t(p.atlasColumns) * std::uint64_t(p.atlasRows);
  auto at = reinterpret_cast<std::uintptr_t>(p.atlasFrames), start = reinterpret_cast<std::uintptr_t>(data);
  // Dividing the bytes left avoids an overflow that multiplying the frame count could cause. With
  // a size of 1000 and frames at offset 200, 800 bytes remain and hold at most 25 frames of 32
  // bytes.
  return at >= start && at - start <= size && frames <= (size - (at - start)) / sizeof(AnimDirectionalParticleFrame);
}

}  // namespace

bool AnimDirectionalParamsImporter::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                                 fs::FILE_BIN_READER* reader, std::uint32_t reference,
                                                 sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "Wrong AnimDirectionalParams version");
    return false;
  }
  std::uint64_t size = reader->GetFileSize();
  AnimDirectionalParams* params = sbf2::loadDatacompileData<AnimDirectionalParams>(loader, data, reader, reference);
  if (!params) {
    vel::logSinkf(vel::MSG_ERROR, kChannel, "An AnimDirectionalParams section whose image is refused");
    return false;
  }
  // The bounds come first because they allocate nothing, and a failed buildCurveTable leaves
  // nothing new, so the refusal below has no table to free.
  const char* problem = nullptr;
  if (!framesInSection(*params, data, size))
    problem = "its atlas frames are missing or run past the image";
  else if (!params->buildCurveTable())
    problem = "its life curves are missing, empty or of different lengths";
  if (problem) {
    sbf2::setReferenceRootOf(loader, reference, nullptr);
    vel::logSinkf(vel::MSG_ERROR, kChannel, "An AnimDirectionalParams section is refused: %s", problem);
    return false;
  }
  if (loader) loader->setReferenceObject(reference, params);
  return true;
}

void AnimDirectionalParamsImporter::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                              fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  if (loader) loader->setReferenceObject(reference, nullptr);
  sbf2::releaseRecordSection(loader, data, reader, reference);
}

}  // namespace part
