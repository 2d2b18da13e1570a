// The answer window: positions are absolute, discarded bytes are gone and their memory is
// reused, so a long stream that is read as it arrives needs constant memory.
#include "net/ReceiveWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvor {
namespace {

TEST(ReceiveWindowTest, ReadsAndDiscardsByAbsolutePosition) {
  TReceiveWindow window;
  window.Append("hello ", 6);
  window.Append("world", 5);
  EXPECT_EQ(window.Received(), 11);

  struct TStep {
    const char* Name;
    int64_t DiscardBefore; // -1: no discard in this step
    int64_t ReadFrom;
    const char* Expected;
  };
  static const TStep steps[] = {
      {"everything", -1, 0, "hello world"},
      {"from the middle", -1, 6, "world"},
      {"at the end", -1, 11, ""},
      {"past the end", -1, 12, ""},
      {"negative", -1, -1, ""},
      {"after a discard", 6, 6, "world"},
      {"discarded part", -1, 5, ""},
      {"discard before an earlier mark changes nothing", 2, 6, "world"},
      {"inside the kept part", 8, 8, "rld"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    if (s.DiscardBefore >= 0)
      window.DiscardBefore(s.DiscardBefore);
    EXPECT_EQ(window.From(s.ReadFrom), s.Expected);
    EXPECT_EQ(window.Received(), 11);
  }
}

TEST(ReceiveWindowTest, DiscardPastTheEndDropsBytesStillToCome) {
  TReceiveWindow window;
  window.Append("abc", 3);
  window.DiscardBefore(5);
  EXPECT_EQ(window.From(3), "");
  window.Append("defgh", 5);
  EXPECT_EQ(window.Received(), 8);
  EXPECT_EQ(window.From(4), "");
  EXPECT_EQ(window.From(5), "fgh");
}

TEST(ReceiveWindowTest, ResetStartsAgainAtZero) {
  TReceiveWindow window;
  window.Append("abc", 3);
  window.DiscardBefore(2);
  window.Reset();
  EXPECT_EQ(window.Received(), 0);
  window.Append("xy", 2);
  EXPECT_EQ(window.From(0), "xy");
}

TEST(ReceiveWindowTest, MemoryStaysBoundedWhileTheReaderKeepsUp) {
  TReceiveWindow window;
  const std::string piece(16 * 1024, 'x');
  const int pieces = 4096; // 64 MiB in all
  int64_t read = 0;
  for (int i = 0; i < pieces; ++i) {
    window.Append(piece.data(), piece.size());
    // The reader keeps a partial line of 100 bytes each time, as a line reader would.
    read = window.Received() - 100;
    window.DiscardBefore(read);
  }
  EXPECT_EQ(window.Received(), int64_t(pieces) * int64_t(piece.size()));
  EXPECT_EQ(window.From(read).size(), 100u);
  EXPECT_LE(window.Capacity(), 64u * 1024u);
}

TEST(ReceiveWindowTest, WithoutDiscardEverythingIsKept) {
  TReceiveWindow window;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + ",";
    window.Append(piece.data(), piece.size());
    expected += piece;
  }
  EXPECT_EQ(window.From(0), expected);
}

} // namespace
} // namespace kalvor
