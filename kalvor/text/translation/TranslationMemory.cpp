/*
 * Keeps recent translations in a list ordered by use, with a hash index from each request to its
 * list node. The two containers and the byte count change together under one lock; DropBeyond
 * takes no lock itself and relies on its caller holding it.
 */
#include "kalvor/text/translation/TranslationMemory.h"

#include <algorithm>

namespace kalvor {

namespace {

// What the list node and the index entry take beside the texts.
constexpr size_t kEntryBytes = 128;

} // namespace

size_t TTranslationMemory::TEntry::Bytes() const {
  return (Request.size() + Translation.size()) * sizeof(char16_t) + kEntryBytes;
}

bool TTranslationMemory::MayKeep(size_t AUnits) const {
  // The inner minimum stops the subtraction from wrapping when the limit is below kEntryBytes. A
  // limit of 1128 bytes leaves 1000, so 500 units.
  return fMaxEntries > 0 && AUnits <= (fMaxBytes - std::min(fMaxBytes, kEntryBytes)) / 2;
}

std::optional<std::u16string> TTranslationMemory::Find(std::u16string_view ARequest) {
  std::lock_guard<std::mutex> lock(fLock);
  const auto found = fIndex.find(ARequest);
  if (found == fIndex.end())
    return std::nullopt;
  // Splicing relinks the node without copying it, so the iterators and key views in the index stay
  // valid.
  fEntries.splice(fEntries.begin(), fEntries, found->second);
  return found->second->Translation;
}

void TTranslationMemory::Keep(std::u16string ARequest, std::u16string ATranslation) {
  TEntry entry{std::move(ARequest), std::move(ATranslation)};
  const size_t bytes = entry.Bytes();
  if (!MayKeep(entry.Request.size() + entry.Translation.size()) || bytes > fMaxBytes)
    return;
  std::lock_guard<std::mutex> lock(fLock);
  if (const auto found = fIndex.find(entry.Request); found != fIndex.end()) {
    fBytes -= found->second->Bytes();
    fEntries.erase(found->second);
    fIndex.erase(found);
  }
  // Room is made before inserting. MayKeep has ruled out a limit of zero entries and the test
  // above a pair beyond fMaxBytes, so neither subtraction wraps.
  DropBeyond(fMaxEntries - 1, fMaxBytes - bytes);
  fEntries.push_front(std::move(entry));
  // The key is a view, so it must point into the list node, not into the moved-from local.
  fIndex.emplace(fEntries.front().Request, fEntries.begin());
  fBytes += bytes;
}

void TTranslationMemory::Clear() {
  std::lock_guard<std::mutex> lock(fLock);
  DropBeyond(0, 0);
}

size_t TTranslationMemory::Count() {
  std::lock_guard<std::mutex> lock(fLock);
  return fEntries.size();
}

size_t TTranslationMemory::Bytes() {
  std::lock_guard<std::mutex> lock(fLock);
  return fBytes;
}

void TTranslationMemory::DropBeyond(size_t AEntries, size_t ABytes) {
  while (!fEntries.empty() && (fEntries.size() > AEntries || fBytes > ABytes)) {
    fBytes -= fEntries.back().Bytes();
    // The key views this node's Request, so the index entry goes before the node does.
    fIndex.erase(fEntries.back().Request);
    fEntries.pop_back();
  }
}

} // namespace kalvor
