// The installed-model list as the catalogue keeps it: each model's id and display name, and a
// version that every change takes afresh. Pure data; it must not know where the list came from.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kalvor {

struct TInstalledModel {
  std::u16string ID;          // exactly as the server reports it, or as it was pulled
  std::u16string DisplayName; // computed when the entry was added
};

// The installed-model list with a version that every change takes afresh, so that an index of
// it can tell it is out of date in constant time. Every access that could change an entry counts
// as a change; a reference obtained that way MUST NOT be written through after the list was
// read again.
class TInstalledModelList {
public:
  using TModels = std::vector<TInstalledModel>;

  TInstalledModelList() = default;
  TInstalledModelList(TModels AModels) : fModels(std::move(AModels)) {}
  TInstalledModelList(std::initializer_list<TInstalledModel> AModels) : fModels(AModels) {}
  TInstalledModelList(const TInstalledModelList& AOther) : fModels(AOther.fModels) {}
  TInstalledModelList& operator=(const TInstalledModelList& AOther) {
    fModels = AOther.fModels;
    Changed();
    return *this;
  }
  TInstalledModelList& operator=(TInstalledModelList&& AOther) noexcept {
    fModels = std::move(AOther.fModels);
    Changed();
    AOther.Changed();
    return *this;
  }

  const TModels& Items() const { return fModels; }
  operator const TModels&() const { return fModels; }
  // Zero is never a version, so an index built for none is always out of date.
  uint64_t Version() const { return fVersion; }

  size_t size() const { return fModels.size(); }
  bool empty() const { return fModels.empty(); }
  const TInstalledModel& operator[](size_t AIndex) const { return fModels[AIndex]; }
  const TInstalledModel& front() const { return fModels.front(); }
  const TInstalledModel& back() const { return fModels.back(); }
  TModels::const_iterator begin() const { return fModels.begin(); }
  TModels::const_iterator end() const { return fModels.end(); }

  TInstalledModel& operator[](size_t AIndex) { return Changed().fModels[AIndex]; }
  TInstalledModel& front() { return Changed().fModels.front(); }
  TInstalledModel& back() { return Changed().fModels.back(); }
  TModels::iterator begin() { return Changed().fModels.begin(); }
  TModels::iterator end() { return Changed().fModels.end(); }
  void push_back(TInstalledModel AModel) { Changed().fModels.push_back(std::move(AModel)); }
  void assign(size_t ACount, const TInstalledModel& AModel) {
    Changed().fModels.assign(ACount, AModel);
  }
  void erase(size_t AIndex) {
    Changed().fModels.erase(fModels.begin() + static_cast<std::ptrdiff_t>(AIndex));
  }
  void clear() { Changed().fModels.clear(); }
  void shrink_to_fit() { Changed().fModels.shrink_to_fit(); }

private:
  TInstalledModelList& Changed();

  TModels fModels;
  uint64_t fVersion = NextVersion();
  static uint64_t NextVersion();
};

// What the catalogue keeps per loaded library: the list, and whether a listing was ever read.
struct TModelState {
  TInstalledModelList InstalledModels;
  // A listing of the server has been read since the library was loaded: until then an empty
  // list says nothing about what is installed.
  bool ModelsListed = false;
};

} // namespace kalvor
