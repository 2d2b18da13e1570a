// A long answer read while it arrives: the callback sees every byte once, in order, and the
// wrapper holds only what the callee has not yet discarded.
#include "HTTPFixture.h"
#include "HTTPTestSupport.h"

#include <chrono>

namespace kalvor::test {
namespace {

class LongStreamTest : public THTTPTest {};

TEST_F(LongStreamTest, MemoryStaysConstantWhenTheCalleeDiscards) {
  constexpr int64_t kTotal = 64ll * 1024 * 1024;
  int64_t position = 0, largestUnread = 0, wrongBytes = 0;
  int32_t lastWork = -1;
  size_t works = 0;
  const auto callback = [&](THTTPClient& ASender, uint32_t AMsg, int32_t AData) {
    if (AMsg != kHTTPMsgWork)
      return;
    ++works;
    lastWork = AData;
    const std::string_view fresh = ASender.ReceivedFrom(position);
    largestUnread = std::max<int64_t>(largestUnread, static_cast<int64_t>(fresh.size()));
    for (const char c : fresh)
      wrongBytes += c != 'x';
    position += static_cast<int64_t>(fresh.size());
    ASender.DiscardBefore(position);
    EXPECT_EQ(ASender.ReceivedSize(), position);
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(PostWithProxyFallback(U16(OriginAddress("/bulk?bytes=" + std::to_string(kTotal))),
                                    "{}", callback));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  EXPECT_EQ(position, kTotal);
  EXPECT_EQ(wrongBytes, 0);
  EXPECT_EQ(lastWork, kTotal / 1024);
  // One delivery from the transport at a time, never the stream.
  EXPECT_LE(largestUnread, 256 * 1024);
  std::cout << "  64 MiB in " << ms << " ms, " << works << " progress messages, at most "
            << largestUnread << " bytes unread\n";
}

} // namespace
} // namespace kalvor::test
