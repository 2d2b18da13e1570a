// Which of many terms occur in a long text, found in one pass over the text (an Aho-Corasick
// automaton over UTF-16 code units): linear in the text and the terms together, whatever their
// number. Compares code units exactly; a caller that wants case folded folds both sides first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvor {

class TTermMatcher {
public:
  // ATerms are not kept; an empty term never matches. Term indices follow ATerms.
  explicit TTermMatcher(const std::vector<std::u16string_view>& ATerms);

  // For each term, whether it occurs in AText; nullopt when AStop was set during the pass (it is
  // read every few thousand code units, so a cancel ends even a 10 MiB text at once).
  std::optional<std::vector<bool>> Find(std::u16string_view AText,
                                        const std::atomic<bool>* AStop = nullptr) const;

private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct TNode {
    uint32_t FirstEdge = 0, EdgeCount = 0; // into fEdges, sorted by unit
    uint32_t Fail = 0;                     // the longest proper suffix that is also in the trie
    uint32_t Output = kNone;               // the nearest node on the fail chain that ends a term
    uint32_t FirstTerm = kNone;            // into fTermLists; the terms that end here
  };

  uint32_t Next(uint32_t ANode, char16_t AUnit) const;
  uint32_t Child(uint32_t ANode, char16_t AUnit) const;

  std::vector<TNode> fNodes;
  std::vector<std::pair<char16_t, uint32_t>> fEdges;
  std::vector<uint32_t> fRootNext; // 65536 entries: the root's step for every unit
  // Per node that ends terms: the term indices, each list ended by kNone.
  std::vector<uint32_t> fTermLists;
  size_t fTermCount = 0;
};

} // namespace kalvor
