/*
 * Keeps items findable by their identifying fields while those fields change. Attach files an item
 * in a multimap and gives it an observer that remembers the entry; when the item reports a change,
 * the observer moves the entry to the new key. The items are not deleted here.
 */
#include "setup/format/exporter_item_list.h"

#include "core/cstl/strings.h"
#include "setup/format/gsf_file.h"

namespace gsf2 {

namespace {

std::string folded(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = cstl::foldAscii(c);
  return out;
}

}  // namespace

using ItemList = SYSTEM_ROOT::_EXPORTER_ITEM_LIST;

ItemList::_IMPL::Key ItemList::_IMPL::KeyOf(const char* name, const char* sourceFile, const char* section,
                                            const char* outputFile, std::int32_t uniqueId) {
  // The arguments come in another order than the key's fields; as four of them are texts, a swap
  // would still compile.
  return {folded(outputFile), folded(section), folded(sourceFile), folded(name), uniqueId};
}

ItemList::_IMPL::Key ItemList::_IMPL::KeyOf(const GSF_FILE* item) {
  return KeyOf(item->GetName(), item->GetPath(), item->GetSection(), item->GetOutput(), item->GetUniqueId());
}

void ItemList::_IMPL::OPTIONS_VISITOR::Changed() {
  // Erased by iterator, since the old key can no longer be computed from the changed item.
  list_->index.erase(entry_);
  entry_ = list_->index.emplace(KeyOf(item_), item_);
}

ItemList::_EXPORTER_ITEM_LIST() : impl_(std::make_unique<_IMPL>()) {}

ItemList::~_EXPORTER_ITEM_LIST() {
  while (!impl_->visitors.empty()) impl_->visitors.pop_back();
  impl_->index.clear();
}

void ItemList::Attach(GSF_FILE* item) {
  auto entry = impl_->index.emplace(_IMPL::KeyOf(item), item);
  impl_->visitors.push_back(std::make_unique<_IMPL::OPTIONS_VISITOR>(entry, impl_.get(), item));
  // The observer is allocated on its own, so its address holds while the deque grows.
  item->SetObserver(impl_->visitors.back().get());
}

GSF_FILE* ItemList::Find(const char* name, const char* sourceFile, const char* section, const char* outputFile,
                         std::int32_t uniqueId) const {
  auto found = impl_->index.find(_IMPL::KeyOf(name, sourceFile, section, outputFile, uniqueId));
  return found == impl_->index.end() ? nullptr : found->second;
}

int ItemList::Count() const { return static_cast<int>(impl_->visitors.size()); }

GSF_FILE* ItemList::GetAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return impl_->visitors[static_cast<std::size_t>(index)]->GetItem();
}

}  // namespace gsf2
