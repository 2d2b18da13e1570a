// The line splitter of a model download's status stream: keeps only the unfinished tail between
// reads and bounds it. What a line says is read by json/PullStatusLine.h; this file knows
// nothing of JSON, the transfer or the host's callback.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kalvor {

// Splits a byte stream into lines ended by line feeds. Bytes of a line that has not ended yet are
// kept until its end arrives, so a line cut between two reads is handed over whole. A line longer
// than kMaxPullLineBytes cannot be a status line; it is dropped up to its line feed, which keeps
// the memory bounded whatever the stream sends.
class TPullStatusReader {
public:
  using TLineHandler = std::function<void(std::string_view ALine)>;

  // Hands every line that AData completes to AOnLine, in stream order, without its line feed.
  void Feed(std::string_view AData, const TLineHandler& AOnLine);
  // The stream has ended: an unterminated last line is handed over as it is.
  void Finish(const TLineHandler& AOnLine);
  void Reset();
  // Bytes held for the line that has not ended yet.
  size_t PendingSize() const { return fTail.size(); }

private:
  std::string fTail;
  bool fDroppingLine = false; // inside an overlong line, waiting for its line feed
};

} // namespace kalvor
