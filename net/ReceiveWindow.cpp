#include "ReceiveWindow.h"

namespace kalvor {

void TReceiveWindow::Reset() {
  fReceived = 0;
  fKeepFrom = 0;
  std::string().swap(fBytes);
}

void TReceiveWindow::Append(const char* AData, size_t ASize) {
  const int64_t start = fReceived;
  fReceived += static_cast<int64_t>(ASize);
  const int64_t skip = fKeepFrom - start;
  if (skip <= 0)
    fBytes.append(AData, ASize);
  else if (skip < static_cast<int64_t>(ASize))
    fBytes.append(AData + skip, ASize - static_cast<size_t>(skip));
}

std::string_view TReceiveWindow::From(int64_t APosition) const {
  const int64_t first = FirstRetained();
  if (APosition < first || APosition >= fReceived)
    return {};
  return std::string_view(fBytes).substr(static_cast<size_t>(APosition - first));
}

void TReceiveWindow::DiscardBefore(int64_t APosition) {
  if (APosition <= fKeepFrom)
    return;
  fKeepFrom = APosition;
  const int64_t first = FirstRetained();
  if (APosition >= fReceived)
    fBytes.clear();
  else if (APosition > first)
    fBytes.erase(0, static_cast<size_t>(APosition - first));
}

} // namespace kalvor
