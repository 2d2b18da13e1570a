// A JSON body sent as it is written: its long strings stay in the texts they were borrowed from
// and are escaped a piece at a time straight into curl's buffer while it sends, so a 10 MiB text
// is not held a second time as a 16 MiB body. The borrowed texts MUST outlive the sending.
#pragma once

#include "kalvor/server/ServerRequest.h"
#include "net/BodySource.h"
#include "json/JsonBody.h"

#include <memory>
#include <vector>

namespace kalvor {

class TStreamedBody final : public IBodySource {
public:
  // Measures the body's length once (a scan of each borrowed text).
  explicit TStreamedBody(std::vector<TJsonPart> AParts);

  uint64_t Size() const override { return fSize; }
  void Rewind() override;
  size_t Read(char* AOut, size_t AMax) noexcept override;

private:
  // Fills the buffer with what comes next; false at the end of the body.
  bool Refill();
  // Escapes the next units of a borrowed string straight into AOut when it has room for a good
  // piece of them; false when it has not or no borrowed string is being written.
  bool WriteDirect(char* AOut, size_t ARoom, size_t& AWritten);

  std::vector<TJsonPart> fParts;
  uint64_t fSize = 0;
  // Where the next bytes come from: a part, and in it its written text or its borrowed string.
  size_t fPart = 0;
  size_t fWrittenAt = 0;
  size_t fBorrowedAt = 0; // units of the borrowed string written; SIZE_MAX: closing quote done
  bool fOpened = false;   // the borrowed string's opening quote is written
  std::unique_ptr<char[]> fBuffer;
  size_t fBufferAt = 0;
  size_t fBufferEnd = 0;
};

// A body of one part is sent as text; one with borrowed strings as it is written.
void SetJsonBody(TServerRequest& ARequest, std::vector<TJsonPart> AParts);
// A POST of the JSON body AParts to AResource, sent as SetJsonBody says.
TServerRequest PostRequest(std::u16string AResource, std::vector<TJsonPart> AParts);

} // namespace kalvor
