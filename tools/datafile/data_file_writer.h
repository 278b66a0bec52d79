#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datamng/ext_pointer_data.h"
#include "datamng/provider_block.h"
#include "datacompile/image/image_format.h"
#include "tools/image_writer/image_writer.h"

// Writes the data files that the data-file loader reads: named blocks, each
// with the names its slots refer to.
namespace tools::datafile {

// A slot of a block: a pointer-sized field at slotOffset that the loader
// makes into a handle to the name.
struct Reference {
  std::uint32_t slotOffset;
  std::string name;
};

struct Block {
  std::string name;
  std::vector<std::uint8_t> data;
  std::uint32_t kind = 0;
  std::uint32_t tag = 0;  // datamng::kImageTag for an image
  std::uint32_t alignment = 16;
  std::uint32_t rootOffset = 0;
  std::vector<Reference> references;
};

// A named handle among the objects of an image.
using Handle = std::pair<const datamng::ExtPointerData*, std::string>;

class DataFileWriter {
 public:
  void add(Block block) { blocks_.push_back(std::move(block)); }
  // A block of raw bytes.
  void addRaw(const std::string& name, const std::string& bytes, std::uint32_t kind = 0);

  // An image block of the objects the root reaches, rooted at root. Each
  // handle, empty in the objects, becomes a reference to its name. False
  // (with the reason in error()) when the image cannot be written.
  template <typename T>
  bool addImage(const std::string& name, const T* root, const std::vector<Handle>& handles = {}) {
    datacompile::ImageWriter writer;
    writer.add(root);
    datacompile::ImageBuffer image;
    if (!writer.write(image)) return failWith("the image of \"" + name + "\" cannot be written");
    Block block;
    block.name = name;
    block.tag = datamng::kImageTag;
    block.data.assign(reinterpret_cast<const std::uint8_t*>(image.data()),
                      reinterpret_cast<const std::uint8_t*>(image.data()) + image.size());
    block.alignment = std::uint32_t{1} << (static_cast<std::uint32_t>(block.data[0]) & datacompile::kImageAlignmentMask);
    block.rootOffset = static_cast<std::uint32_t>(writer.offsetOf(root));
    for (const Handle& h : handles) {
      std::int64_t at = writer.offsetOf(h.first);
      if (at < 0) return failWith("a handle of \"" + name + "\" is not in its image");
      block.references.push_back({static_cast<std::uint32_t>(at), h.second});
    }
    add(std::move(block));
    return true;
  }

  // The whole file. False when a block does not fit the format.
  bool write(std::vector<std::uint8_t>* out);
  // Writes through a temporary file beside the target and renames it; only a
  // regular file is replaced.
  bool writeFile(const std::string& hostPath);

  const std::string& error() const { return error_; }

 private:
  bool failWith(const std::string& why);

  std::vector<Block> blocks_;
  std::string error_;
};

}  // namespace tools::datafile
