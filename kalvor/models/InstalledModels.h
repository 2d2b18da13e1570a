// The installed-model list as the catalogue keeps it: each model's id and display name, a version
// for the index of the list, and whether a listing was ever read. Pure data; it must not know
// where the list came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvor {

struct TInstalledModel {
  std::u16string ID;          // exactly as the server reports it, or as it was pulled
  std::u16string DisplayName; // computed when the entry was added
};

struct TModelState {
  std::vector<TInstalledModel> InstalledModels;
  // Taken afresh by every change of InstalledModels, so that an index of the list (whose keys are
  // views into its strings) can tell in constant time that it is out of date. Zero is never
  // taken: an index built for none is always out of date.
  uint64_t Version = 0;
  // A listing of the server has been read since the engine was made: until then an empty list
  // says nothing about what is installed.
  bool ModelsListed = false;

  // InstalledModels has just been changed.
  void Changed() { ++Version; }
};

} // namespace kalvor
