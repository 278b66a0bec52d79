#pragma once

#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "core/cstl/singleton.h"
#include "core/mem/allocation.h"
#include "core/vel/trace.h"
#include "scene/records/descr.h"
#include "scene/records/user.h"
#include "scene/hdl_import.h"
#include "fs/streams/file_bin_reader.h"

namespace sei {

template <typename D>
class HDL_IMPORT;

namespace detail {
// The record at the reader's next multiple of 16, the reader moved past it;
// null when the section ends before the record does.
void* locateRecord(void* data, fs::FILE_BIN_READER* reader, std::uint64_t size);
}  // namespace detail

// The scene importer of the records D describes: checks each section's version
// word, resolves the record's references in place and hands the record to the
// consumer. At most one exists per D, reachable through instance.
template <typename D>
class OBJ_IMPORTER : public sbf2::HDL_IMPORT {
 public:
  using Record = typename D::Record;
  static_assert(std::is_standard_layout_v<Record>, "a described record is a plain structure");

  static inline OBJ_IMPORTER* instance = nullptr;

  OBJ_IMPORTER() : sbf2::HDL_IMPORT(D().name()) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO*) override {
    std::uint32_t expected = versionWord(descriptor_);
    if (version != expected) {
      vel::tracef(
          ">%s: wrong version [0x%08X(load)!=0x%08X(current)] (try to reexport scene and check this struct aligned right)",
          descriptor_.name(), version, expected);
      return false;
    }
    auto* record = static_cast<Record*>(detail::locateRecord(data, reader, sizeof(Record)));
    if (!record) {
      vel::tracef(">%s: the section ends inside the record (try to reexport scene)", descriptor_.name());
      return false;
    }
    detail::openImportContext(loader, reference);
    bool result = importRecord(record, reference);
    detail::closeImportContext();
    return result;
  }

  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override {
    detail::openImportContext(loader, reference);
    auto* record = static_cast<Record*>(detail::locateRecord(data, reader, sizeof(Record)));
    if (record && consumer_) consumer_->OnRelease(record);
    detail::closeImportContext();
  }

  void OnLevelUnload(sbf2::SBF_LOADER_FAST*) override {
    if (consumer_) consumer_->OnLevelUnload();
  }

  sei::HDL_IMPORT<D>* consumer() const { return consumer_; }
  void setConsumer(sei::HDL_IMPORT<D>* consumer) { consumer_ = consumer; }
  D& descriptor() { return descriptor_; }

 private:
  bool importRecord(Record* record, std::uint32_t reference) {
    IMPORT_USER visitor(&descriptor_, reference);
    descriptor_.visit(&visitor, record);
    if (visitor.error()) {
      vel::tracef(">%s: importing error (try to reexport scene)", descriptor_.name());
      return false;
    }
    if (consumer_) {
      void* out = nullptr;
      if (consumer_->OnDataImport(record, &out)) return true;
      vel::tracef(">%s: OnDataImport() failed (try to reexport scene)", descriptor_.name());
      return false;
    }
    if (descriptor_.OnIsImportRequired())
      vel::tracef(">%s: sei::HDL_IMPORT absent (check the it's inited or override OnIsImportRequired() in descriptor)",
                  descriptor_.name());
    return true;
  }

  sei::HDL_IMPORT<D>* consumer_ = nullptr;
  D descriptor_;
};

// The consumer of D's records. It links itself to the importer that exists
// when it is constructed, and unlinks when destroyed.
template <typename D>
class HDL_IMPORT {
 public:
  using Record = typename D::Record;

  HDL_IMPORT() {
    if (OBJ_IMPORTER<D>::instance) OBJ_IMPORTER<D>::instance->setConsumer(this);
  }
  HDL_IMPORT(const HDL_IMPORT&) = delete;
  HDL_IMPORT& operator=(const HDL_IMPORT&) = delete;
  virtual ~HDL_IMPORT() {
    OBJ_IMPORTER<D>* importer = OBJ_IMPORTER<D>::instance;
    if (importer && importer->consumer() == this) importer->setConsumer(nullptr);
  }

  // The record stays in its section until OnRelease; false fails the scene.
  virtual bool OnDataImport(Record* record, void** out) = 0;
  virtual void OnRelease(Record*) {}
  virtual void OnLevelUnload() {}
};

// Makes D's importer from the default pool and registers it under D's name.
// True when it exists afterwards; a second call makes nothing.
template <typename D>
bool createImporter() {
  if (OBJ_IMPORTER<D>::instance) return true;
  OBJ_IMPORTER<D>::instance = new (MEM_NEW_IN(mem::getSystemDefaultPool())) OBJ_IMPORTER<D>();
  if (!OBJ_IMPORTER<D>::instance) return false;
  cstl::notifySingletonCreated(typeid(OBJ_IMPORTER<D>));
  return true;
}

template <typename D>
void destroyImporter() {
  if (!OBJ_IMPORTER<D>::instance) return;
  mem::deleteFromPool(OBJ_IMPORTER<D>::instance, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  OBJ_IMPORTER<D>::instance = nullptr;
  cstl::notifySingletonDestroyed(typeid(OBJ_IMPORTER<D>));
}

}  // namespace sei
