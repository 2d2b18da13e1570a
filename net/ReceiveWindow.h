// The answer body of one transfer as a sliding window: bytes arrive at the end, the reader frees
// what it has consumed, so a stream of any length needs only the memory of its unread part.
// Not thread-safe; owned and used by the transferring thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvor {

class TReceiveWindow {
public:
  // Starts a new answer at position 0 and releases the memory of the previous one.
  void Reset();
  void Append(const char* AData, size_t ASize);

  // Bytes received since the last Reset, discarded ones included.
  int64_t Received() const { return fReceived; }
  // The retained bytes from APosition to the end. The view stays valid until the next Append,
  // DiscardBefore or Reset.
  std::string_view From(int64_t APosition) const;
  // Frees the bytes before APosition; a position past the end also drops bytes still to come.
  void DiscardBefore(int64_t APosition);

  // Memory held for retained bytes; lets a test see that it stays bounded.
  size_t Capacity() const { return fBytes.capacity(); }

private:
  int64_t FirstRetained() const { return fReceived - static_cast<int64_t>(fBytes.size()); }

  int64_t fReceived = 0;
  int64_t fKeepFrom = 0; // bytes before this position are never kept
  std::string fBytes;    // the bytes [fReceived - size, fReceived)
};

} // namespace kalvor
