// An index of one version of the installed-model list for the catalogue's questions (which model a
// request gets, whether a model is installed, an entry's display name), so that none of them scans
// the list. Built from the list in one pass; the rules are the catalogue's, answered by lookups.
#pragma once

#include "kalvor/models/InstalledModels.h"
#include "kalvor/models/ModelTables.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvor {

// Hashing and equality of texts with ASCII a-z counted as A-Z, so that ids meet "ASCII case
// aside" without an upper-cased copy of each.
struct TAsciiCaselessHash {
  size_t operator()(std::u16string_view AText) const;
};
struct TAsciiCaselessEqual {
  bool operator()(std::u16string_view A, std::u16string_view B) const;
};

// The keys are views into the list's own strings: the index MUST be used only while the list's
// version is the one it was built for.
class TModelIndex {
public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  explicit TModelIndex(const std::vector<TInstalledModel>& AModels);

  // The first entry whose id is AID.
  size_t Exact(std::u16string_view AID) const;
  // Whether an entry provides AID (EntryProvidesModel).
  bool Provides(std::u16string_view AID) const;
  // The first entry whose name before its first ":" is ABase.
  size_t WithBase(std::u16string_view ABase) const;
  // The first entry of those with the longest tagged name (the part before a ":" at the second
  // character or later) that ARequested contains.
  size_t LongestTaggedNameIn(std::u16string_view ARequested) const;
  // The first entry that contains the APreferred-th preferred model, when that model is installed.
  size_t Preferred(size_t APreferred) const { return fPreferred[APreferred]; }
  // The first entry whose base name (BaseModelName) equals ABase, ASCII case aside.
  size_t WithVisionBase(std::u16string_view ABase) const;
  // The first entry that supports images.
  size_t FirstVision() const { return fFirstVision; }
  // The first entry with the id AID (ASCII case aside) that has a display name.
  size_t Named(std::u16string_view AID) const;

private:
  using TMap = std::unordered_map<std::u16string_view, size_t>;
  using TCaselessMap =
      std::unordered_map<std::u16string_view, size_t, TAsciiCaselessHash, TAsciiCaselessEqual>;

  TMap fExact;
  TMap fBase;
  TMap fTaggedName;
  std::vector<size_t> fTaggedLengths; // the distinct lengths of the tagged names, longest first
  // Reversed, sorted: the text before each ":latest" of each entry. An id W is provided when the
  // reverse of W begins one of them.
  std::vector<std::u16string> fBeforeLatest;
  std::array<size_t, std::size(PreferredModels)> fPreferred;
  TCaselessMap fVisionBase;
  size_t fFirstVision = kNone;
  TCaselessMap fNamed;
};

// The part before the first ":" when that ":" is at the second character or later.
std::u16string_view BaseModelName(std::u16string_view AName);

} // namespace kalvor
