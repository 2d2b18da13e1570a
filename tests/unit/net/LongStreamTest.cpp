// A long answer read while it arrives: the receiver gets every byte once, in order, one delivery
// of the transport at a time, so neither side holds the stream.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"

#include <chrono>

namespace kalvor::test {
namespace {

class LongStreamTest : public THTTPTest {};

TEST_F(LongStreamTest, EveryByteReachesTheReceiverOnceInOrder) {
  constexpr int64_t kTotal = 64ll * 1024 * 1024;
  int64_t position = 0, wrongBytes = 0;
  size_t largestChunk = 0;
  int32_t lastWork = -1;
  size_t works = 0;
  const auto callback = [&](THTTPClient&, uint32_t AMsg, int32_t AData) {
    if (AMsg != kHTTPMsgWork)
      return;
    ++works;
    lastWork = AData;
    // The work count follows the bytes the receiver has had.
    EXPECT_EQ(AData, int32_t(position / 1024));
  };
  THTTPTransferOptions options;
  options.Receiver = [&](std::string_view AChunk) {
    largestChunk = std::max(largestChunk, AChunk.size());
    for (const char c : AChunk)
      wrongBytes += c != 'x';
    position += static_cast<int64_t>(AChunk.size());
    return true;
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(Succeeded(PostWithProxyFallback(
      U16(OriginAddress("/bulk?bytes=" + std::to_string(kTotal))), "{}", callback, options)));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  EXPECT_EQ(position, kTotal);
  EXPECT_EQ(wrongBytes, 0);
  EXPECT_EQ(lastWork, kTotal / 1024);
  // One delivery from the transport at a time, never the stream.
  EXPECT_LE(largestChunk, 256u * 1024u);
  std::cout << "  64 MiB in " << ms << " ms, " << works << " progress messages, at most "
            << largestChunk << " bytes in one delivery\n";
}

} // namespace
} // namespace kalvor::test
