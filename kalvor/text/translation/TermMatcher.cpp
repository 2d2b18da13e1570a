#include "kalvor/text/translation/TermMatcher.h"

#include <algorithm>
#include <map>

namespace kalvor {

namespace {

// How many code units are read between two looks at the stop flag.
constexpr size_t kStopCheckUnits = 4096;

} // namespace

TTermMatcher::TTermMatcher(const std::vector<std::u16string_view>& ATerms)
    : fTermCount(ATerms.size()) {
  // The trie, built with a map per node, then laid out flat with sorted edges.
  std::vector<std::map<char16_t, uint32_t>> children(1);
  std::vector<std::vector<uint32_t>> ending(1);
  for (uint32_t term = 0; term < ATerms.size(); ++term) {
    if (ATerms[term].empty())
      continue;
    uint32_t node = 0;
    for (const char16_t unit : ATerms[term]) {
      const auto found = children[node].find(unit);
      if (found != children[node].end()) {
        node = found->second;
        continue;
      }
      const auto added = static_cast<uint32_t>(children.size());
      children[node].emplace(unit, added);
      children.emplace_back();
      ending.emplace_back();
      node = added;
    }
    ending[node].push_back(term);
  }
  fNodes.resize(children.size());
  for (uint32_t node = 0; node < children.size(); ++node) {
    fNodes[node].FirstEdge = static_cast<uint32_t>(fEdges.size());
    fNodes[node].EdgeCount = static_cast<uint32_t>(children[node].size());
    fEdges.insert(fEdges.end(), children[node].begin(), children[node].end());
    if (!ending[node].empty()) {
      fNodes[node].FirstTerm = static_cast<uint32_t>(fTermLists.size());
      fTermLists.insert(fTermLists.end(), ending[node].begin(), ending[node].end());
      fTermLists.push_back(kNone);
    }
  }
  children.clear();
  ending.clear();

  fRootNext.assign(65536, 0);
  for (uint32_t e = 0; e < fNodes[0].EdgeCount; ++e)
    fRootNext[fEdges[e].first] = fEdges[e].second;
  // Fail and output links, breadth first: a node's fail target is always shallower.
  std::vector<uint32_t> queue;
  queue.reserve(fNodes.size());
  for (uint32_t e = 0; e < fNodes[0].EdgeCount; ++e)
    queue.push_back(fEdges[e].second);
  for (size_t at = 0; at < queue.size(); ++at) {
    const uint32_t node = queue[at];
    const TNode& parent = fNodes[node];
    for (uint32_t e = parent.FirstEdge; e < parent.FirstEdge + parent.EdgeCount; ++e) {
      const auto [unit, child] = fEdges[e];
      const uint32_t fail = Next(fNodes[node].Fail, unit);
      fNodes[child].Fail = fail;
      fNodes[child].Output = fNodes[fail].FirstTerm != kNone ? fail : fNodes[fail].Output;
      queue.push_back(child);
    }
  }
}

uint32_t TTermMatcher::Child(uint32_t ANode, char16_t AUnit) const {
  const TNode& node = fNodes[ANode];
  const auto begin = fEdges.begin() + node.FirstEdge;
  const auto end = begin + node.EdgeCount;
  const auto found = std::lower_bound(
      begin, end, AUnit,
      [](const std::pair<char16_t, uint32_t>& AEdge, char16_t AKey) { return AEdge.first < AKey; });
  return found != end && found->first == AUnit ? found->second : kNone;
}

uint32_t TTermMatcher::Next(uint32_t ANode, char16_t AUnit) const {
  // Each step down the fail chain is paid for by an earlier step into the trie: linear overall.
  for (uint32_t node = ANode; node != 0; node = fNodes[node].Fail)
    if (const uint32_t child = Child(node, AUnit); child != kNone)
      return child;
  return fRootNext[AUnit];
}

std::optional<std::vector<bool>> TTermMatcher::Find(std::u16string_view AText,
                                                    const std::atomic<bool>* AStop) const {
  std::vector<bool> found(fTermCount, false);
  // A node whose terms were reported has reported its whole output chain too: never again.
  std::vector<bool> reported(fNodes.size(), false);
  uint32_t node = 0;
  for (size_t at = 0; at < AText.size(); ++at) {
    if (AStop && at % kStopCheckUnits == 0 && AStop->load())
      return std::nullopt;
    node = Next(node, AText[at]);
    for (uint32_t hit = fNodes[node].FirstTerm != kNone ? node : fNodes[node].Output;
         hit != kNone && !reported[hit]; hit = fNodes[hit].Output) {
      reported[hit] = true;
      for (uint32_t t = fNodes[hit].FirstTerm; fTermLists[t] != kNone; ++t)
        found[fTermLists[t]] = true;
    }
  }
  if (AStop && AStop->load())
    return std::nullopt;
  return found;
}

} // namespace kalvor
