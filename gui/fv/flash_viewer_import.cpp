/*
 * Runs the flash viewer of a map. Importing a section stores its record, loading the map creates
 * and starts a movie instance from it, and the timer and render hooks then advance and draw that
 * instance. If several sections are imported, the last one is the one shown.
 */
#include "gui/fv/flash_viewer_import.h"

#include "datacompile/type/compiled_type.h"
#include "gui/fv/flash_viewer_data.h"
#include "gui/swf/movie_instance.h"
#include "scene/import_context.h"

namespace fv {

FlashViewerImport::FlashViewerImport()
    : HDL_IMPORT(kTypeName), HDL_MAP_INIT(kMapInitOrder), HDL_TIMER(kTimerOrder, ornp::getTimerCollection()) {}

FlashViewerImport::~FlashViewerImport() { releaseInstance(); }

bool FlashViewerImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                     fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion || !data || !reader) return false;
  FlashViewerData* loaded = sbf2::loadDatacompileData<FlashViewerData>(loader, data, reader, reference);
  if (!loaded) return false;
  data_ = loaded;
  loader_ = loader;
  reference_ = reference;
  return true;
}

void FlashViewerImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                  fs::FILE_BIN_READER* reader, std::uint32_t reference) {
  // Only the section currently held clears the viewer; releasing an earlier one just unloads its
  // data. The instance goes before the data below is unloaded.
  if (loader == loader_ && reference == reference_) {
    data_ = nullptr;
    loader_ = nullptr;
    reference_ = 0;
    releaseInstance();
  }
  sbf2::setReferenceRootOf(loader, reference, nullptr);
  sbf2::unloadDatacompileData(data, reader);
}

bool FlashViewerImport::OnMapLoaded(const char*) {
  releaseInstance();
  // A map without a viewer or a usable movie is no error, so loading carries on.
  if (!data_ || !data_->movie) return true;
  instance_ = new swf::MovieInstance;
  if (!instance_->init(data_->movie)) {
    releaseInstance();
    return true;
  }
  instance_->play(0, -1, true);
  return true;
}

void FlashViewerImport::OnTimer(float step) {
  if (instance_) instance_->update(step);
}

void FlashViewerImport::render() {
  if (instance_) instance_->refreshDisplay();
}

void FlashViewerImport::releaseInstance() {
  // Makes repeated calls harmless, as a release, a new map and the destructor may each come here.
  if (!instance_) return;
  instance_->release();
  delete instance_;
  instance_ = nullptr;
}

}  // namespace fv
