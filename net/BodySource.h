// A request body written while it is sent, for a body too large to be held whole beside the
// text it is made from. Read on the transferring thread, from inside curl.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvor {

class IBodySource {
public:
  virtual ~IBodySource() = default;
  // The body's length in bytes, known before its first byte is sent.
  virtual uint64_t Size() const = 0;
  // Back to the first byte: one request may be sent more than once (a kept connection that the
  // server had closed, a redirect that is followed, a second attempt).
  virtual void Rewind() = 0;
  // Writes the next bytes at AOut, at most AMax and at least one while any are left; returns
  // how many, 0 at the end. MUST NOT throw.
  virtual size_t Read(char* AOut, size_t AMax) noexcept = 0;
};

} // namespace kalvor
