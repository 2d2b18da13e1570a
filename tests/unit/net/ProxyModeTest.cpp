// ApplyProxyMode, run by every new wrapper: mode 0 clears the proxy settings, modes other than
// 0 and 2 leave them as the program set them.
#include "HTTPTestSupport.h"

namespace kalvor::test {
namespace {

class ProxyModeTest : public THTTPTest {};

// No wrapper is created here, so the values are those the fixture's reset leaves, before any mode
// is applied.
TEST_F(ProxyModeTest, InitialSettings) {
  EXPECT_EQ(Settings().ProxyMode, 0);
  EXPECT_EQ(Settings().ProxyAddress, u"");
  EXPECT_EQ(Settings().ProxyPort, 80);
  EXPECT_EQ(Settings().ProxyUser, u"");
  EXPECT_EQ(Settings().ProxyPassword, u"");
  EXPECT_EQ(Settings().HTTPLastError, u"");
}

TEST_F(ProxyModeTest, ModesTable) {
  struct TCase {
    uint8_t Mode;
    bool Kept;
  };
  // 255 is the largest value the mode's type can hold, so the upper end of the range is covered
  // too.
  static const TCase cases[] = {{0, false}, {1, true}, {3, true}, {255, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Mode));
    Settings().ProxyMode = c.Mode;
    Settings().ProxyAddress = u"proxy.test";
    Settings().ProxyPort = 3128;
    Settings().ProxyUser = u"user";
    Settings().ProxyPassword = u"secret";
    // Constructing the wrapper is enough to apply the mode; no request is made.
    THTTPWrapper wrapper(nullptr);
    EXPECT_EQ(Settings().ProxyAddress, c.Kept ? u"proxy.test" : u"");
    // Clearing puts the port back to its initial 80, not to 0.
    EXPECT_EQ(Settings().ProxyPort, c.Kept ? 3128 : 80);
    EXPECT_EQ(Settings().ProxyUser, c.Kept ? u"user" : u"");
    EXPECT_EQ(Settings().ProxyPassword, c.Kept ? u"secret" : u"");
  }
}

TEST_F(ProxyModeTest, ReleaseRestoresTheInitialSettings) {
  // Mode 2 is only stored: without a new wrapper it is not applied, so the release alone accounts
  // for the values below.
  Settings().ProxyMode = 2;
  Settings().ProxyAddress = u"proxy.test";
  Settings().ProxyPort = 3128;
  Settings().HTTPLastError = u"failure";
  ReleaseHTTPModule();
  EXPECT_EQ(Settings().ProxyMode, 0);
  EXPECT_EQ(Settings().ProxyAddress, u"");
  EXPECT_EQ(Settings().ProxyPort, 80);
  EXPECT_EQ(Settings().HTTPLastError, u"");
}

} // namespace
} // namespace kalvor::test
