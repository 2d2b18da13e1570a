// The entries of the options page's model list and the installed models each entry stands for.
// The page is drawn from them, SetOptsValues maps the host's answer back through them and the
// install flow uses them to tell which installed models the user could have unchecked. Pure
// reading of the engine's lists; nothing here talks to a server.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvor {

struct TInstalledModel;

// The indexes of the installed models an item stands for: nearly always one, which is kept
// without an allocation of its own (a page may list hundreds of thousands of models).
class TInstalledPositions {
public:
  TInstalledPositions() = default;
  TInstalledPositions(std::initializer_list<size_t> AIndexes) {
    for (const size_t index : AIndexes)
      push_back(index);
  }
  void push_back(size_t AIndex) {
    if (fCount++ == 0)
      fFirst = AIndex;
    else
      fMore.push_back(AIndex);
  }
  bool empty() const { return fCount == 0; }
  size_t size() const { return fCount; }
  size_t operator[](size_t APosition) const {
    return APosition == 0 ? fFirst : fMore[APosition - 1];
  }
  size_t at(size_t APosition) const {
    if (APosition >= fCount)
      throw std::out_of_range("no such installed model in the item");
    return (*this)[APosition];
  }

  class TIterator {
  public:
    TIterator(const TInstalledPositions& AList, size_t APosition)
        : fList(AList), fPosition(APosition) {}
    size_t operator*() const { return fList[fPosition]; }
    TIterator& operator++() {
      ++fPosition;
      return *this;
    }
    bool operator!=(const TIterator& AOther) const { return fPosition != AOther.fPosition; }

  private:
    const TInstalledPositions& fList;
    size_t fPosition;
  };
  TIterator begin() const { return {*this, 0}; }
  TIterator end() const { return {*this, fCount}; }

private:
  size_t fFirst = 0;
  size_t fCount = 0;
  std::vector<size_t> fMore;
};

struct TOptionsItem {
  // The display name as shown: never holds ";" or "|", which separate the host's answer, and no
  // two items have the same text. Not escaped for XML.
  std::u16string Text;
  std::u16string ModelID;        // the model that checking this item chooses
  bool Checked = false;          // shown checked: a model the entry stands for is installed
  TInstalledPositions Installed; // indexes into InstalledModels of the models it stands for
};

// An item as the page draws it, without a string of its own where it can do without: views into
// the installed list and the catalogue, which must outlive it (a page may list hundreds of
// thousands of models, and a string per item costs its allocation and its release).
struct TOptionsRow {
  std::u16string_view Name;    // the display name
  std::u16string_view ModelID; // as TOptionsItem::ModelID
  std::u16string Shown;        // the text as shown where it is not Name, else empty
  bool Checked = false;
  TInstalledPositions Installed;
  std::u16string_view Text() const { return Shown.empty() ? Name : std::u16string_view(Shown); }
};

// The catalogue rows in table order, then every installed model the catalogue does not cover;
// AServerManagesModels false (nothing can be installed from here): the installed models alone.
std::vector<TOptionsRow> OptionsPageRows(const std::vector<TInstalledModel>& AInstalled,
                                         bool AServerManagesModels);
// The same items, each with its own texts.
std::vector<TOptionsItem> OptionsPageItems(const std::vector<TInstalledModel>& AInstalled,
                                           bool AServerManagesModels);

// The model a text of the host's answer that is no item text stands for (a model id, an older
// page's name): an installed model's display name, else a catalogue row's display name (ASCII
// case aside), else the text itself. Hashed once, so every lookup takes constant time.
class TModelIDsByName {
public:
  explicit TModelIDsByName(const std::vector<TInstalledModel>& AInstalled);
  std::u16string ModelID(const std::u16string& AText) const;

private:
  std::unordered_map<std::u16string, std::u16string> fInstalled; // upper-cased name -> first id
};

} // namespace kalvor
