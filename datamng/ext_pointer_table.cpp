/*
 * Maps path names to entries with an AVL tree and settles what a name stands for. On a new name,
 * findOrInsert() copies it, builds an entry and links a node to it; the entry owns the copy, which
 * doubles as the node's key. Blocks and redirects are set on the entry, and handles reach them
 * through it without another search. Static registration and the handles inside entries work on
 * the global table, so it has to be set before they are used. The tree is taken down in two
 * passes, first unloading and then freeing.
 */
#include "datamng/ext_pointer_table.h"

#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "datamng/data_management.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/provider_block.h"
#include "datamng/report.h"
#include "core/mem/allocation.h"
#include "core/mem/pool_factory.h"

namespace datamng {

namespace {

ExtPointerTable* gTable = nullptr;

constexpr char kNodePoolName[] = "sys-datamng-avltree";
// An AVL tree of 2^32 nodes is less than 47 levels high.
constexpr int kMaxDepth = 64;

using Node = ExtPointerTable::Node;

char* copyName(const char* text, const mem::PoolRef& pool, mem::CodeAddress addr) {
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(mem::allocateArray(n, mem::kPool, addr, pool, 1));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

std::int16_t heightOf(const Node* n) { return n ? n->height : 0; }

// Reads the children's stored heights, so they must be right before this runs. Heights of 1 on the
// left and 3 on the right give height 4 and balance 2.
void update(Node* n) {
  std::int16_t l = heightOf(n->left), r = heightOf(n->right);
  n->height = static_cast<std::int16_t>(1 + (l > r ? l : r));
  n->balance = static_cast<std::int16_t>(r - l);
}

Node* rotateLeft(Node* n) {
  Node* r = n->right;
  n->right = r->left;
  r->left = n;
  update(n);
  update(r);
  return r;
}

Node* rotateRight(Node* n) {
  Node* l = n->left;
  n->left = l->right;
  l->right = n;
  update(n);
  update(l);
  return l;
}

Node* rebalance(Node* n) {
  update(n);
  if (n->balance > 1) {
    // A right child leaning left needs two turns. For keys a, c, b added in that order, a has
    // balance 2 and c has -1, so c turns right, then a turns left, and b ends on top.
    if (n->right->balance < 0) n->right = rotateRight(n->right);
    return rotateLeft(n);
  }
  if (n->balance < -1) {
    if (n->left->balance > 0) n->left = rotateLeft(n->left);
    return rotateRight(n);
  }
  return n;
}

// Visits the nodes in key order; the visitor may free the node it is given.
template <typename F>
void inOrder(Node* root, F visit) {
  Node* stack[kMaxDepth];
  int depth = 0;
  Node* n = root;
  while (n || depth > 0) {
    for (; n; n = n->left) stack[depth++] = n;
    Node* at = stack[--depth];
    n = at->right;
    visit(at);
  }
}

// Where the folder (without its trailing separators) ends in the path as a
// leading prefix, compared as paths; null when it is not one.
const char* afterFolder(const char* path, const char* folder, std::size_t folderLength) {
  for (std::size_t i = 0; i < folderLength; ++i) {
    char a = path[i], b = folder[i];
    if (a == '\0') return nullptr;
    if (vel::path::isSeparator(a) && vel::path::isSeparator(b)) continue;
    if (cstl::foldAscii(a) != cstl::foldAscii(b)) return nullptr;
  }
  return path + folderLength;
}

}  // namespace

ExtPointerTable::ExtPointerTable(const char* rootFolder, std::uint32_t nodeCount, const mem::PoolRef& commonPool)
    : commonPool_(commonPool) {
  if (!commonPool_) return;
  nodePool_ = mem::createFixedSizePoolFromHost(kNodePoolName, nodeCount, sizeof(Node), commonPool_);
  std::size_t n = rootFolder ? std::strlen(rootFolder) : 0;
  // One trailing separator is dropped and '/' put back, so "data\" and "data" both become "data/":
  // 4 characters plus slash and terminator, 6 bytes. A root of just "/" becomes empty.
  if (n > 0 && vel::path::isSeparator(rootFolder[n - 1])) --n;
  std::size_t size = n > 0 ? n + 2 : 1;
  rootFolder_ = static_cast<char*>(mem::allocateArray(size, mem::kPool, MEM_CALLER_ADDRESS(), commonPool_, 1));
  if (!rootFolder_) return;
  if (n > 0) std::memcpy(rootFolder_, rootFolder, n);
  if (n > 0) rootFolder_[n++] = '/';
  rootFolder_[n] = '\0';
}

ExtPointerTable::~ExtPointerTable() {
  // Every entry unloads first: unloading one releases handles to others,
  // which must still be there.
  inOrder(root_, [](Node* n) { n->entry->destroy(); });
  // The nodes' keys dangle as the entries go, but this walk only follows links and compares
  // nothing.
  inOrder(root_, [this](Node* n) {
    freeEntry(n->entry);
    mem::deallocate(n, nodePool_, mem::ownCodeAddress(), mem::kKindObject);
  });
  root_ = nullptr;
  mem::deallocate(rootFolder_, commonPool_, mem::ownCodeAddress(), mem::kKindArray);
  if (gTable == this) gTable = nullptr;
}

ExtPointerTable* ExtPointerTable::get() { return gTable; }

void ExtPointerTable::setGlobal(ExtPointerTable* table) { gTable = table; }

void ExtPointerTable::freeEntry(ExtPointerEntry* entry) {
  mem::CodeAddress addr = mem::ownCodeAddress();
  mem::deallocate(entry->name_, commonPool_, addr, mem::kKindArray);
  entry->~ExtPointerEntry();
  mem::deallocate(entry, commonPool_, addr, mem::kKindObject);
}

ExtPointerEntry* ExtPointerTable::find(const char* name) const {
  if (!name) return nullptr;
  for (Node* n = root_; n;) {
    int c = vel::path::compare(n->key, name);
    if (c == 0) return n->entry;
    n = c < 0 ? n->right : n->left;
  }
  return nullptr;
}

// Returns the subtree's root, which may have changed, so the caller must store it. A failed
// allocation hands the subtree back unchanged with *inserted still false, and no rotation happens
// on the way up.
Node* ExtPointerTable::insertNode(Node* node, ExtPointerEntry* entry, bool* inserted) {
  if (!node) {
    auto* n = static_cast<Node*>(mem::allocate(sizeof(Node), mem::kPool, mem::ownCodeAddress(), nodePool_, alignof(Node)));
    if (!n) return nullptr;
    *n = Node{0, 1, entry->name(), entry, nullptr, nullptr};
    ++nodeCount_;
    *inserted = true;
    return n;
  }
  if (vel::path::compare(node->key, entry->name()) <= 0)
    node->right = insertNode(node->right, entry, inserted);
  else
    node->left = insertNode(node->left, entry, inserted);
  return *inserted ? rebalance(node) : node;
}

// The new entry starts with a count of 0; the handle that binds it adds the first reference.
ExtPointerEntry* ExtPointerTable::insert(const char* name) {
  if (!name || !valid()) return nullptr;
  mem::CodeAddress addr = mem::ownCodeAddress();
  char* key = copyName(name, commonPool_, addr);
  void* memory = key ? mem::allocate(sizeof(ExtPointerEntry), mem::kPool, addr, commonPool_, alignof(ExtPointerEntry)) : nullptr;
  ExtPointerEntry* entry = memory ? new (memory) ExtPointerEntry(key) : nullptr;
  bool inserted = false;
  if (entry) root_ = insertNode(root_, entry, &inserted);
  if (inserted) return entry;
  // An entry the tree cannot hold could never be found again: the name would be loaded twice.
  reportError("external data \"%s\": the name table is full (%u names)", name, nodeCount_);
  if (entry) {
    freeEntry(entry);
  } else {
    mem::deallocate(key, commonPool_, addr, mem::kKindArray);
  }
  return nullptr;
}

ExtPointerEntry* ExtPointerTable::findOrInsert(const char* name) {
  ExtPointerEntry* e = find(name);
  return e ? e : insert(name);
}

bool ExtPointerTable::isResolved(const char* name) const {
  ExtPointerEntry* e = find(name);
  return e && e->getData();
}

bool ExtPointerTable::setProvider(const char* name, ProviderBlock* block) {
  ExtPointerEntry* e = findOrInsert(name);
  if (!e) return false;
  e->setProvider(block);
  return true;
}

bool ExtPointerTable::registerStatic(const char* name, void* data, std::uint32_t size, mem::PoolRef pool) {
  ProviderBlock* block = newProviderBlock();
  if (!block) {
    reportError("external data \"%s\": no memory to register it", name ? name : "");
    return false;
  }
  block->data = data;
  block->size = size;
  block->pool = pool;
  if (gTable && gTable->setProvider(name, block)) return true;
  // The object stays the caller's.
  block->pool.reset();
  // With no pool and no data, destroyProviderBlock() frees just the block record.
  block->data = nullptr;
  destroyProviderBlock(block);
  return false;
}

// Works on a name already in the table and ignores others. The entry keeps its own block under the
// alias, so a null target or the entry's own name brings that block back.
void ExtPointerTable::setAlias(const char* name, const char* target, bool loadNow) {
  ExtPointerEntry* e = find(name);
  if (!e) return;
  // getData() tries the cache before the alias, so a kept address would hide the new target.
  e->clearCache();
  if (!target || vel::path::compare(target, e->name()) == 0) {
    e->alias().setName(nullptr);
    return;
  }
  e->alias().setName(target);
  if (loadNow && !e->alias().isResolved()) loadNameSync(target);
}

// Unlike an alias, a replacement unloads the entry's own block. Giving the entry's own name undoes
// it and drops the alias as well; with loadNow the file is then loaded again if the entry has no
// block.
void ExtPointerTable::setReplacement(const char* name, const char* replacement, bool loadNow) {
  ExtPointerEntry* e = find(name);
  if (!e || !replacement) return;
  ExtPointerData& current = e->replacement();
  if (current.getName() && vel::path::compare(current.getName(), replacement) == 0) {
    if (loadNow && !current.isResolved()) loadNameSync(replacement);
    return;
  }
  e->clearCache();
  if (vel::path::compare(replacement, e->name()) != 0) {
    // destroy() also clears the alias, which resolveBlock() would otherwise follow ahead of the
    // replacement.
    e->destroy();
    current.setName(replacement);
    if (loadNow && !current.isResolved()) loadNameSync(replacement);
    return;
  }
  e->alias().setName(nullptr);
  current.setName(nullptr);
  if (loadNow && !e->provider()) loadNameSync(e->name());
}

bool ExtPointerTable::addRootFolder(const char* name, char* destination) const {
  if (!name) return false;
  std::size_t r = std::strlen(rootFolder_), n = std::strlen(name);
  // The root already ends in '/' or is empty, so the parts join directly: "data/" and "x.bin" need
  // 5 + 5 + 1 = 11 bytes.
  if (r + n + 1 > vel::path::kMaxPath) return false;
  std::memcpy(destination, rootFolder_, r);
  std::memcpy(destination + r, name, n + 1);
  return true;
}

bool ExtPointerTable::stripRootFolder(const char* path, char* destination, std::size_t capacity) const {
  if (!path) return false;
  const char* rest = path;
  if (rootFolder_[0]) {
    // The stored slash is left out of the comparison and checked after it. Under "data/", the path
    // "DATA\x.bin" gives "x.bin", while "database/x.bin" stops at the second 'b' position after
    // "data" and is refused.
    rest = afterFolder(path, rootFolder_, std::strlen(rootFolder_) - 1);
    if (!rest || !vel::path::isSeparator(*rest)) return false;
    while (vel::path::isSeparator(*rest)) ++rest;
  }
  std::size_t n = std::strlen(rest) + 1;
  if (n > capacity) return false;
  std::memcpy(destination, rest, n);
  return true;
}

}  // namespace datamng
