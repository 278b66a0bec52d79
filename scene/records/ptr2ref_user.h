#pragma once

#include <cstdint>

namespace sbf2 {
class SBF_LOADER_FAST;
}

// Described records: one fixed-size plain record per section, whose layout a
// descriptor tells field by field. A reference field is pointer-sized: the
// exporter leaves the u32 section reference in its low 32 bits and the import
// turns the whole field into a pointer in place.
namespace sei {

// The loader and section reference of the record being imported or released;
// both zero otherwise. Imports do not nest.
struct ImportContext {
  sbf2::SBF_LOADER_FAST* loader = nullptr;
  std::uint32_t tag = 0;
};
ImportContext currentImportContext();

namespace detail {
// Asserts that no context is open when one is set.
void openImportContext(sbf2::SBF_LOADER_FAST* loader, std::uint32_t tag);
void closeImportContext();
}  // namespace detail

// The section reference in a reference field's low 32 bits.
std::uint32_t referenceIn(const void* field);
void storePointer(void* field, void* pointer);

// Turns the section reference stored in a record field into a pointer, in place.
class PTR2REF_USER {
 public:
  virtual ~PTR2REF_USER() = default;
  virtual const char* name() const = 0;
  // Hooks around a field; no resolver of this system takes part in them.
  virtual bool beginField(void* record, const char* fieldName, void* field) = 0;
  virtual bool endField(void* record, const char* fieldName, void* field) = 0;
  virtual void endRecord(void* record) = 0;
  virtual bool resolve(void* field, std::uint32_t tag) = 0;
};

// Resolves through the import context's loader: the field gets the referenced
// section's data, or 0 when the reference names nothing loaded.
class PTR2REF_BEGIN_USER : public PTR2REF_USER {
 public:
  bool beginField(void*, const char*, void*) override { return false; }
  bool endField(void*, const char*, void*) override { return false; }
  void endRecord(void*) override {}
  bool resolve(void* field, std::uint32_t tag) override;
};

// Replaces the field with the object the loader keeps for the referenced
// section (0 when none); whether the field is not 0.
bool resolveReferenceObject(void* field, std::uint32_t tag);

}  // namespace sei
