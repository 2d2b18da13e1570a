/*
 * Turns percentage reports into a text bar with an estimate of the time left, redrawn over itself
 * on a console or written as separate lines elsewhere. Report decides whether a report continues
 * the current download or starts another, then hands the text to Draw. Draw keeps the length on
 * screen and the open state, which Finish uses to end the line once and reset both.
 */
#include "ProgressLine.h"

#include "Console.h"

#include <algorithm>

namespace kalvor::host {

// From an hour on the seconds are dropped, and the smaller unit is padded to two digits: 3725 s
// gives "1h02m". A negative time counts as 0.
std::string TProgressLine::DurationText(std::chrono::seconds ALeft) {
  const long long s = std::max<long long>(ALeft.count(), 0);
  auto two = [](long long AValue) { return (AValue < 10 ? "0" : "") + std::to_string(AValue); };
  if (s >= 3600)
    return std::to_string(s / 3600) + "h" + two(s % 3600 / 60) + "m";
  if (s >= 60)
    return std::to_string(s / 60) + "m" + two(s % 60) + "s";
  return std::to_string(s) + "s";
}

void TProgressLine::Draw(const std::string& ALine) {
  if (!fInPlace) {
    WriteText(TStream::Err, ALine + "\n");
    return;
  }
  // The carriage return moves back to the line's start without erasing, so what is left of a
  // longer old line is covered with spaces.
  std::string line = "\r" + ALine;
  if (ALine.size() < fDrawnSize)
    line += std::string(fDrawnSize - ALine.size(), ' ');
  fDrawnSize = ALine.size();
  fOpen = true;
  WriteText(TStream::Err, line);
}

void TProgressLine::Finish() {
  if (fOpen)
    WriteText(TStream::Err, "\n");
  fOpen = false;
  fDrawnSize = 0;
}

void TProgressLine::Report(int32_t APos, int32_t AMax, const std::string& ATitle) {
  const auto now = std::chrono::steady_clock::now();
  if (AMax <= 0) {
    // A status of its own (deleting, the end of the flow): on a line of its own.
    Finish();
    fLastPercent = -1;
    if (!ATitle.empty())
      WriteText(TStream::Err, ATitle + "\n");
    return;
  }
  // Widened to 64 bits first, since APos * 100 overflows 32 bits from about 21.5 million.
  const int32_t percent = std::clamp<int64_t>(int64_t{APos} * 100 / AMax, 0, 100);
  if (ATitle != fTitle || fLastPercent < 0 || percent < fLastPercent) {
    // A new download: its pace is measured from here.
    Finish();
    fTitle = ATitle;
    fStart = now;
    fStartPercent = percent;
  } else if (percent == fLastPercent && !fInPlace) {
    return; // a file gets one line per step
  }
  fLastPercent = percent;
  constexpr int kWidth = 24;
  const int filled = percent * kWidth / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                     (percent < 10    ? "  "
                      : percent < 100 ? " "
                                      : "") +
                     std::to_string(percent) + "%";
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - fStart);
  const int32_t done = percent - fStartPercent;
  // A pace measured over less than a second says little.
  if (percent < 100 && done > 0 && elapsed.count() >= 1000) {
    // From 10% to 40% in 30 s, the remaining 60% need 30000 * 60 / 30 = 60000 ms, shown as "1m00s
    // left".
    const auto left = std::chrono::milliseconds(elapsed.count() * (100 - percent) / done);
    line += "  " + DurationText(std::chrono::duration_cast<std::chrono::seconds>(left)) + " left";
  }
  if (!ATitle.empty())
    line += "  " + ATitle;
  Draw(line);
}

} // namespace kalvor::host
