// Reading the status stream of a model download: a line splitter that keeps only the unfinished
// tail between reads, and the reading of one status line into what the install flow acts on.
// It knows nothing of the transfer or the host's callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kalvor {

// Splits a byte stream into lines ended by line feeds. Bytes of a line that has not ended yet are
// kept until its end arrives, so a line cut between two reads is handed over whole. A line longer
// than kMaxLineBytes cannot be a status line; it is dropped up to its line feed, which keeps the
// memory bounded whatever the stream sends.
class TPullStatusReader {
public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;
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

// What one status line tells the install flow.
struct TPullStatusLine {
  enum class TKind {
    Ignored,  // not JSON, another status, or a progress line without usable numbers
    Progress, // a download or pull step with its percentage
    Error,    // the server gave up; Error holds its text
  };
  TKind Kind = TKind::Ignored;
  int32_t Percent = 0;
  std::u16string Error;
};

// Reads one line of the pull answer. A line with a string "status" that contains "downloading" or
// "pulling" is progress when it has "total" and "completed" and the total is not 0; the
// percentage is completed * 100 / total truncated towards zero. Otherwise a string "error" makes
// it an error line. Numbers count when they are integers or texts of integers, else they are 0.
TPullStatusLine ReadPullStatusLine(std::string_view ALine);

// completed * 100 / total truncated towards zero, without overflow, clamped to 32 bits.
int32_t PullPercent(int64_t ACompleted, int64_t ATotal);

} // namespace kalvor
