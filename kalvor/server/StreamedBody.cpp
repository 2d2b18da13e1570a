#include "kalvor/server/StreamedBody.h"

#include <algorithm>
#include <cstring>

namespace kalvor {

namespace {
// The body's own buffer takes what curl's has no good room left for: a few units at a time, at
// most six bytes each, between the quotes and with the writer's slack after them.
constexpr size_t kUnitsPerPiece = 1024;
constexpr size_t kBufferSize = 6 * kUnitsPerPiece + 2 + kJsonEscapeSlack;
// Room in curl's buffer from which the escaped text goes straight there.
constexpr size_t kDirectRoom = 6 * kUnitsPerPiece + kJsonEscapeSlack;
} // namespace

TStreamedBody::TStreamedBody(std::vector<TJsonPart> AParts)
    : fParts(std::move(AParts)), fBuffer(std::make_unique<char[]>(kBufferSize)) {
  for (const TJsonPart& part : fParts) {
    fSize += part.Written.size();
    if (part.HasBorrowed)
      fSize += JsonEscapedLength(part.Borrowed) + 2;
  }
}

void TStreamedBody::Rewind() {
  fPart = 0;
  fWrittenAt = 0;
  fBorrowedAt = 0;
  fOpened = false;
  fBufferAt = 0;
  fBufferEnd = 0;
}

bool TStreamedBody::Refill() {
  fBufferAt = 0;
  fBufferEnd = 0;
  while (fPart < fParts.size()) {
    const TJsonPart& part = fParts[fPart];
    if (fWrittenAt < part.Written.size()) {
      // Written text is copied straight from the part by Read.
      return true;
    }
    if (part.HasBorrowed && fBorrowedAt != SIZE_MAX) {
      char* out = fBuffer.get();
      if (!fOpened) {
        *out++ = '"';
        fOpened = true;
      }
      const size_t units = std::min(kUnitsPerPiece, part.Borrowed.size() - fBorrowedAt);
      out = WriteJsonEscaped(out, part.Borrowed.substr(fBorrowedAt, units));
      fBorrowedAt += units;
      if (fBorrowedAt == part.Borrowed.size()) {
        *out++ = '"';
        fBorrowedAt = SIZE_MAX;
      }
      fBufferEnd = static_cast<size_t>(out - fBuffer.get());
      return true;
    }
    ++fPart;
    fWrittenAt = 0;
    fBorrowedAt = 0;
    fOpened = false;
  }
  return false;
}

bool TStreamedBody::WriteDirect(char* AOut, size_t ARoom, size_t& AWritten) {
  if (fPart >= fParts.size() || ARoom < kDirectRoom)
    return false;
  const TJsonPart& part = fParts[fPart];
  if (!part.HasBorrowed || !fOpened || fBorrowedAt == SIZE_MAX ||
      fBorrowedAt == part.Borrowed.size())
    return false;
  // Whole units only, each at most six bytes, and the writer's slack after them.
  const size_t units = std::min((ARoom - kJsonEscapeSlack) / 6, part.Borrowed.size() - fBorrowedAt);
  char* end = WriteJsonEscaped(AOut, part.Borrowed.substr(fBorrowedAt, units));
  fBorrowedAt += units;
  AWritten += static_cast<size_t>(end - AOut);
  return true;
}

size_t TStreamedBody::Read(char* AOut, size_t AMax) noexcept {
  size_t written = 0;
  while (written < AMax) {
    if (fBufferAt == fBufferEnd) {
      if (fPart < fParts.size() && fWrittenAt < fParts[fPart].Written.size()) {
        const std::string& text = fParts[fPart].Written;
        const size_t bytes = std::min(AMax - written, text.size() - fWrittenAt);
        std::memcpy(AOut + written, text.data() + fWrittenAt, bytes);
        fWrittenAt += bytes;
        written += bytes;
        continue;
      }
      if (WriteDirect(AOut + written, AMax - written, written))
        continue;
      if (!Refill())
        break;
      continue;
    }
    const size_t bytes = std::min(AMax - written, fBufferEnd - fBufferAt);
    std::memcpy(AOut + written, fBuffer.get() + fBufferAt, bytes);
    fBufferAt += bytes;
    written += bytes;
  }
  return written;
}

void SetJsonBody(TServerRequest& ARequest, std::vector<TJsonPart> AParts) {
  if (AParts.size() == 1 && !AParts.front().HasBorrowed) {
    ARequest.Body = std::move(AParts.front().Written);
    ARequest.StreamedBody.reset();
  } else {
    ARequest.Body.clear();
    ARequest.StreamedBody = std::make_shared<TStreamedBody>(std::move(AParts));
  }
}

TServerRequest PostRequest(std::u16string AResource, std::vector<TJsonPart> AParts) {
  TServerRequest request = PostRequest(std::move(AResource), std::string());
  SetJsonBody(request, std::move(AParts));
  return request;
}

} // namespace kalvor
