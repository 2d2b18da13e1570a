// Fuzz target: the line splitter of the download's status stream, fed the same stream in pieces
// cut where the input says. The lines must be those of the whole stream fed at once, and the
// bytes it holds must stay within its line limit.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "net/AnswerLimits.h"
#include "platform/LineSplitter.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace kalvor;

namespace {

constexpr size_t kLimit = kMaxPullLineBytes;

// The stream the input stands for: its bytes, where 0xFF B N stands for byte B repeated
// N * 512 times, so a short input can hold a line longer than the limit. Past twice the
// limit nothing more is expanded, which keeps a run short.
std::string Stream(std::string_view ABytes) {
  std::string stream;
  for (size_t i = 0; i < ABytes.size(); ++i) {
    if (static_cast<unsigned char>(ABytes[i]) == 0xFF && i + 2 < ABytes.size() &&
        stream.size() < 2 * kLimit) {
      stream.append(static_cast<size_t>(static_cast<unsigned char>(ABytes[i + 2])) * 512,
                    ABytes[i + 1]);
      i += 2;
    } else {
      stream.push_back(ABytes[i]);
    }
  }
  return stream;
}

// The lines handed over, each as its length and its bytes in one text: a stream can hold a
// quarter of a million empty lines, and one allocation per line would make a run slow.
class TLines {
public:
  void Add(std::string_view ALine) {
    const size_t size = ALine.size();
    fText.append(reinterpret_cast<const char*>(&size), sizeof size);
    fText.append(ALine);
  }
  bool operator==(const TLines& B) const { return fText == B.fText; }

private:
  std::string fText;
};

// The documented lines of a whole stream: every line ended by a line feed, and a last one
// without, that is not empty; lines longer than the limit are left out.
TLines ExpectedLines(std::string_view AStream) {
  TLines lines;
  size_t start = 0;
  for (size_t end; (end = AStream.find('\n', start)) != std::string::npos; start = end + 1)
    if (end - start <= kLimit)
      lines.Add(AStream.substr(start, end - start));
  if (start < AStream.size() && AStream.size() - start <= kLimit)
    lines.Add(AStream.substr(start));
  return lines;
}

TLines FeedPieces(TLineSplitter& AReader, const std::string& AStream,
                  const std::vector<size_t>& ACuts) {
  TLines lines;
  const auto collect = [&lines](std::string_view ALine) { lines.Add(ALine); };
  size_t from = 0;
  for (const size_t cut : ACuts) {
    AReader.Feed(std::string_view(AStream).substr(from, cut - from), collect);
    FUZZ_CHECK(AReader.PendingSize() <= kLimit);
    from = cut;
  }
  AReader.Feed(std::string_view(AStream).substr(from), collect);
  FUZZ_CHECK(AReader.PendingSize() <= kLimit);
  AReader.Finish(collect);
  FUZZ_CHECK(AReader.PendingSize() == 0);
  return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  fuzz::TFuzzBytes bytes(AData, ASize);
  // First byte: how many cuts; then two bytes a cut, scaled onto the stream.
  const size_t cutCount = bytes.Byte() % 32;
  std::vector<uint16_t> positions;
  for (size_t i = 0; i < cutCount; ++i)
    positions.push_back(bytes.Word());
  const std::string stream = Stream(bytes.Rest());

  std::vector<size_t> cuts;
  for (const uint16_t position : positions)
    cuts.push_back(static_cast<size_t>(position) * stream.size() / 0xFFFF);
  std::sort(cuts.begin(), cuts.end());

  TLineSplitter whole(kLimit);
  const TLines lines = FeedPieces(whole, stream, {});
  FUZZ_CHECK(lines == ExpectedLines(stream));
  TLineSplitter pieces(kLimit);
  FUZZ_CHECK(FeedPieces(pieces, stream, cuts) == lines);
  // Once finished the reader starts afresh; Reset in the middle of a stream does the same.
  FUZZ_CHECK(FeedPieces(pieces, stream, cuts) == lines);
  if (!cuts.empty()) {
    pieces.Feed(std::string_view(stream).substr(0, cuts.back()), [](std::string_view) {});
    pieces.Reset();
    FUZZ_CHECK(pieces.PendingSize() == 0);
    FUZZ_CHECK(FeedPieces(pieces, stream, cuts) == lines);
  }
  return 0;
}
