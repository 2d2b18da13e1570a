// A line splitter for a byte stream that arrives in pieces: keeps only the unfinished tail between
// reads and bounds it. It knows nothing of what the lines say, where the bytes come from or who
// reads the lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kalvor {

// Splits a byte stream into lines ended by line feeds. Bytes of a line that has not ended yet are
// kept until its end arrives, so a line cut between two reads is handed over whole. A line longer
// than the limit is dropped up to its line feed, which keeps the memory bounded whatever the
// stream sends.
class TLineSplitter {
public:
  using TLineHandler = std::function<void(std::string_view ALine)>;

  // AMaxLineBytes: the longest line handed over; a longer one is dropped.
  explicit TLineSplitter(size_t AMaxLineBytes) : fMaxLineBytes(AMaxLineBytes) {}

  // Hands every line that AData completes to AOnLine, in stream order, without its line feed.
  void Feed(std::string_view AData, const TLineHandler& AOnLine);
  // The stream has ended: an unterminated last line is handed over as it is.
  void Finish(const TLineHandler& AOnLine);
  void Reset();
  // Bytes held for the line that has not ended yet.
  size_t PendingSize() const { return fTail.size(); }

private:
  size_t fMaxLineBytes;
  std::string fTail;
  bool fDroppingLine = false; // inside an overlong line, waiting for its line feed
};

} // namespace kalvor
