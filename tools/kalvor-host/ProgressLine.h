// The download progress the library reports (a percentage and a title), drawn as one line kept
// in place on a console, as the server's own tool and curl do, or as plain lines when the output
// goes to a file: "[#######.......]  45%  1m10s left  Downloading Phi-3...".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kalvor::host {

class TProgressLine {
public:
  explicit TProgressLine(bool AInPlace) : fInPlace(AInPlace) {}
  // A report of the library's callback: (percent, 100, title), or (0, 0, a status text).
  void Report(int32_t APos, int32_t AMax, const std::string& ATitle);
  // Ends a line drawn in place.
  void Finish();

  // "1m10s", "42s", "2h05m": the time a transfer at this pace still needs.
  static std::string DurationText(std::chrono::seconds ALeft);

private:
  void Draw(const std::string& ALine);

  bool fInPlace;
  bool fOpen = false;    // a line is drawn in place and not yet ended
  size_t fDrawnSize = 0; // its length, so a shorter one covers it
  int32_t fLastPercent = -1;
  std::string fTitle;
  std::chrono::steady_clock::time_point fStart;
  int32_t fStartPercent = 0;
};

} // namespace kalvor::host
