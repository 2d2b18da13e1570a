/*
 * Cuts each chunk at its line feeds and joins the first piece to the tail kept from earlier calls.
 */
#include "LineSplitter.h"

namespace kalvor {

void TLineSplitter::Feed(std::string_view AData, const TLineHandler& AOnLine) {
  size_t start = 0;
  while (start < AData.size()) {
    const size_t lineFeed = AData.find('\n', start);
    const bool ended = lineFeed != std::string_view::npos;
    const std::string_view piece =
        AData.substr(start, ended ? lineFeed - start : std::string_view::npos);
    start = ended ? lineFeed + 1 : AData.size();

    // Checked before appending, so fTail stays within the limit: with a limit of 10, 8 held bytes
    // and a 3-byte piece drop the line.
    if (!fDroppingLine && fTail.size() + piece.size() > fMaxLineBytes) {
      fTail.clear();
      fDroppingLine = true;
    }
    if (fDroppingLine) {
      fDroppingLine = !ended;
      continue;
    }
    if (!ended) {
      fTail.append(piece);
    } else if (fTail.empty()) {
      AOnLine(piece);
    } else {
      fTail.append(piece);
      // The view points into fTail, which is cleared next, so a handler must copy what it keeps.
      AOnLine(fTail);
      fTail.clear();
    }
  }
}

void TLineSplitter::Finish(const TLineHandler& AOnLine) {
  if (!fDroppingLine && !fTail.empty())
    AOnLine(fTail);
  Reset();
}

void TLineSplitter::Reset() {
  fTail.clear();
  fDroppingLine = false;
}

} // namespace kalvor
