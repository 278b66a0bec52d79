#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mem/pool.h"
#include "core/vel/path.h"

namespace datamng {

class ExtPointerEntry;
struct ProviderBlock;

// The process's table of named external data: a height-balanced tree of
// entries keyed by path (letter case aside, '\' equal to '/'), with nodes
// from a fixed-size pool. Entries are never removed while the table lives.
// Used on the main thread only.
class ExtPointerTable {
 public:
  struct Node {
    std::int16_t balance;  // height of the right subtree minus that of the left
    std::int16_t height;   // 1 for a leaf
    const char* key;
    ExtPointerEntry* entry;
    Node* left;
    Node* right;
  };

  // The node pool "sys-datamng-avltree" takes nodeCount nodes from the common
  // pool. Check valid() afterwards.
  ExtPointerTable(const char* rootFolder, std::uint32_t nodeCount, const mem::PoolRef& commonPool);
  ~ExtPointerTable();
  ExtPointerTable(const ExtPointerTable&) = delete;
  ExtPointerTable& operator=(const ExtPointerTable&) = delete;

  // The global table, null outside datamng::initialize and datamng::shutdown.
  static ExtPointerTable* get();
  static void setGlobal(ExtPointerTable* table);

  bool valid() const { return nodePool_ && rootFolder_; }

  ExtPointerEntry* find(const char* name) const;
  // A new entry for the name; null (reported) when the node pool or the
  // common pool is exhausted, and then nothing is added.
  ExtPointerEntry* insert(const char* name);
  ExtPointerEntry* findOrInsert(const char* name);
  bool isResolved(const char* name) const;
  // False when the name cannot be entered.
  bool setProvider(const char* name, ProviderBlock* block);

  // Registers the caller's object under a name in the global table; the
  // object is not copied, and the pool frees it when the last handle goes (the
  // do-nothing pool for static objects). False, reported, with the name left
  // unresolved and the object untouched, when memory runs out.
  static bool registerStatic(const char* name, void* data, std::uint32_t size, mem::PoolRef pool);
  void setAlias(const char* name, const char* target, bool loadNow);
  void setReplacement(const char* name, const char* replacement, bool loadNow);

  // destination (kMaxPath bytes) = root folder + name; false when it does not fit.
  bool addRootFolder(const char* name, char* destination) const;
  // With the path under the root folder (compared as paths), copies the rest
  // after the separators behind the folder. An empty root folder copies the
  // whole path. False when the path is not under the folder or the rest does
  // not fit capacity bytes.
  bool stripRootFolder(const char* path, char* destination, std::size_t capacity) const;
  const char* rootFolder() const { return rootFolder_; }

  std::uint32_t nodeCount() const { return nodeCount_; }
  const Node* root() const { return root_; }

 private:
  Node* insertNode(Node* node, ExtPointerEntry* entry, bool* inserted);
  void freeEntry(ExtPointerEntry* entry);

  mem::PoolRef commonPool_;
  mem::PoolRef nodePool_;
  Node* root_ = nullptr;
  std::uint32_t nodeCount_ = 0;
  char* rootFolder_ = nullptr;
};

}  // namespace datamng
