// The translations this library has made, so that a repeated segment (documents repeat them,
// and a pre-translation run asks for each) is answered without a request. Translations are sent
// with deterministic sampling, so the same request gets the same answer: a translation is kept
// under everything its request was made of. Bounded in count and in bytes, the least recently
// used dropped first; it lives as long as the engine, which is the library's from load to unload.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kalvor {

inline constexpr size_t kTranslationMemoryEntries = 10000;
inline constexpr size_t kTranslationMemoryBytes = 16 * 1024 * 1024;

class TTranslationMemory {
public:
  explicit TTranslationMemory(size_t AMaxEntries = kTranslationMemoryEntries,
                              size_t AMaxBytes = kTranslationMemoryBytes)
      : fMaxEntries(AMaxEntries), fMaxBytes(AMaxBytes) {}

  // The translation kept under ARequest, now the most recently used; any thread.
  std::optional<std::u16string> Find(std::u16string_view ARequest);
  // Keeps ATranslation under ARequest, dropping the least recently used ones beyond the bounds;
  // a pair larger than the whole memory is not kept. Any thread.
  void Keep(std::u16string ARequest, std::u16string ATranslation);
  void Clear();
  // True when a pair of that many UTF-16 units could be kept at all.
  bool MayKeep(size_t AUnits) const;

  size_t Count();
  size_t Bytes();

private:
  struct TEntry {
    std::u16string Request;
    std::u16string Translation;
    size_t Bytes() const;
  };
  void DropBeyond(size_t AEntries, size_t ABytes);

  const size_t fMaxEntries;
  const size_t fMaxBytes;
  std::mutex fLock;
  std::list<TEntry> fEntries; // most recently used first
  std::unordered_map<std::u16string_view, std::list<TEntry>::iterator> fIndex;
  size_t fBytes = 0;
};

} // namespace kalvor
