#pragma once

#include "core/vel/trace.h"
#include "scene/records/obj_importer.h"

namespace sei {

// Told when a record it holds has been edited in place.
template <typename T>
class HDL_INT_DATA_CHANGE {
 public:
  virtual ~HDL_INT_DATA_CHANGE() = default;
  virtual void OnDataChange(T* record) = 0;
};

// A consumer of exactly one record of D per scene: a second one is refused,
// which fails the scene. The record is held from its arrival to its release.
template <typename D>
class HDL_SINGLE_IMPORT {
 public:
  using Record = typename D::Record;

  HDL_SINGLE_IMPORT() : inner_(this) {}
  HDL_SINGLE_IMPORT(const HDL_SINGLE_IMPORT&) = delete;
  HDL_SINGLE_IMPORT& operator=(const HDL_SINGLE_IMPORT&) = delete;
  virtual ~HDL_SINGLE_IMPORT() = default;

  virtual bool OnRecordArrived(Record* record) = 0;
  virtual void OnRecordReleased(Record* record) = 0;
  virtual void OnRecordChanged(Record*) {}

  Record* record() const { return record_; }
  HDL_INT_DATA_CHANGE<Record>* changeHandler() { return &inner_; }

 private:
  class _INT_HDL : public HDL_IMPORT<D>, public HDL_INT_DATA_CHANGE<Record> {
   public:
    explicit _INT_HDL(HDL_SINGLE_IMPORT* owner) : owner_(owner) {}

    bool OnDataImport(Record* record, void** out) override {
      if (owner_->record_) {
        vel::tracef(">%s: sei::HDL_SINGLE_IMPORT: secondary data import!", D().name());
        return false;
      }
      if (!owner_->OnRecordArrived(record)) return false;
      // A refused section is never released, so only an accepted record is held.
      owner_->record_ = record;
      if (out) *out = &owner_;
      return true;
    }
    void OnRelease(Record* record) override {
      if (record != owner_->record_) return;
      owner_->OnRecordReleased(record);
      owner_->record_ = nullptr;
    }
    void OnDataChange(Record* record) override {
      owner_->record_ = record;
      owner_->OnRecordChanged(record);
    }

   private:
    HDL_SINGLE_IMPORT* owner_;
  };

  Record* record_ = nullptr;
  _INT_HDL inner_;
};

}  // namespace sei
