#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fs/tests/temp_dir.h"
#include "tools/shaderspec/shader_blob.h"
#include "tools/shaderspec/shader_spec.h"

namespace gfx::testing {

namespace spec = tools::shaderspec;

// Program files in a folder of their own, and blobs built from shader
// definitions over them as the build's tool makes them.
class ShaderBlobs {
 public:
  ShaderBlobs() { specification.folder = folder.path(); }

  void program(const std::string& name, const std::string& text) { folder.write(name, text); }

  // The blob, or an empty one after a failed expectation.
  std::vector<std::uint8_t> build(const spec::ShaderDef& shader) {
    std::vector<std::uint8_t> blob;
    std::string error;
    spec::BlobOptions options;
    options.debugFolder = "shaders";
    EXPECT_TRUE(spec::buildBlob(specification, shader, options, &blob, &error)) << error;
    return blob;
  }

  // A definition of one pass over two of the folder's files.
  static spec::ShaderDef shader(const std::string& name, const std::string& vertex, const std::string& pixel) {
    spec::ShaderDef def;
    def.name = name;
    def.passes.push_back({vertex, pixel});
    return def;
  }
  static spec::Constant constant(const std::string& name, spec::Stage stage, std::uint32_t reg, std::uint32_t count,
                                 spec::Source source = spec::Source::Material, std::uint8_t kind = 0) {
    spec::Constant c;
    c.name = name;
    c.stage = stage;
    c.reg = reg;
    c.count = count;
    c.source = source;
    c.kind = kind;
    return c;
  }
  static spec::Sampler sampler(const std::string& name, spec::Stage stage, std::uint32_t reg,
                               spec::Source source = spec::Source::Material) {
    spec::Sampler s;
    s.name = name;
    s.stage = stage;
    s.reg = reg;
    s.source = source;
    return s;
  }

  TempDir folder;
  spec::Spec specification;
};

}  // namespace gfx::testing
