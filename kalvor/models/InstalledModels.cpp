#include "kalvor/models/InstalledModels.h"

#include <atomic>

namespace kalvor {

uint64_t TInstalledModelList::NextVersion() {
  // One counter for every list: a list made anew never takes a version an index has seen.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

TInstalledModelList& TInstalledModelList::Changed() {
  fVersion = NextVersion();
  return *this;
}

} // namespace kalvor
