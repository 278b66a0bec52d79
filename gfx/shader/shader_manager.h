#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/singleton.h"

namespace gfx {

class HWShader;
class Shader;

// The shaders of the program by exact name, at most 256: compiled-data blobs
// relocated in place into live shaders when they register.
class ShaderManager : public cstl::Singleton<ShaderManager> {
 public:
  static constexpr std::uint32_t kMaxShaders = 256;
  static constexpr std::uint32_t kNameSize = 64;  // with the terminating zero
  static constexpr std::uint32_t kPathSize = 260;
  // Where the built-in blobs were compiled from.
  static constexpr const char* kSpecPath = "data/shaders/shaderspec.xml";

  ShaderManager();
  // Turns every registered image back into its stored form.
  virtual ~ShaderManager();
  ShaderManager(const ShaderManager&) = delete;
  ShaderManager& operator=(const ShaderManager&) = delete;

  // Stores the specification path and registers the program's built-in
  // blobs in their order, each from a copy the manager owns (an image
  // relocates once); defined beside the embedded blobs.
  void registerBuiltinShaders();
  // Relocates a blob in place and registers its root shader under name.
  // Refused, with an error and the blob as it was, when the name does not fit
  // an entry, the table is full, the blob is not a shader image or its
  // binding tables do not fit. A missing blob registers nothing.
  bool registerShaderSpec(const char* name, void* blob, std::size_t size);
  // The same for a copy of the blob, freed with the manager.
  bool registerShaderCopy(const char* name, const void* blob, std::size_t size);
  // The first shader registered under exactly this name; null when none is.
  Shader* findShader(const char* name) const;

  std::uint32_t count() const { return count_; }
  const char* specPath() const { return specPath_; }

 private:
  struct Entry {
    char name[kNameSize];
    HWShader* shader;
    void* image;
    std::size_t size;
    bool owned;
  };

  std::uint32_t count_ = 0;
  Entry entries_[kMaxShaders];
  char specPath_[kPathSize] = {};
};

}  // namespace gfx
