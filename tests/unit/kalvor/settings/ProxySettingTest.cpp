// The proxy setting: every accepted form with the proxy it gives and the text info shows, every
// refused form with its reason and its password masked, and what the setting does to the REST
// client and the download wrapper for a server here and elsewhere.
#include "../../net/TestEnvironment.h"
#include "support/TestText.h"

#include "kalvor/settings/ProxySetting.h"
#include "kalvor/settings/ServerAddress.h"
#include "net/HTTPModule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kalvor {
namespace {

using test::Narrow;

TEST(ProxySettingTest, AcceptedForms) {
  struct TCase {
    const char16_t* Value;
    TProxyKind Kind;
    const char16_t* Host;
    int32_t Port;
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Shown;
  } cases[] = {
      {u"none", TProxyKind::None, u"", 80, u"", u"", u"none"},
      {u"NONE", TProxyKind::None, u"", 80, u"", u"", u"none"},
      {u"System", TProxyKind::System, u"", 80, u"", u"", nullptr},
      {u"proxy.lan", TProxyKind::Address, u"proxy.lan", 80, u"", u"", u"http://proxy.lan:80"},
      {u"proxy.lan:3128", TProxyKind::Address, u"proxy.lan", 3128, u"", u"",
       u"http://proxy.lan:3128"},
      {u"HTTP://10.0.0.1:8080/", TProxyKind::Address, u"10.0.0.1", 8080, u"", u"",
       u"http://10.0.0.1:8080"},
      {u"[::1]:3128", TProxyKind::Address, u"[::1]", 3128, u"", u"", u"http://[::1]:3128"},
      {u"http://me@proxy:1", TProxyKind::Address, u"proxy", 1, u"me", u"", u"http://me@proxy:1"},
      {u"http://me:s3cret@proxy:65535", TProxyKind::Address, u"proxy", 65535, u"me", u"s3cret",
       u"http://me:***@proxy:65535"},
      {u"http://d%40m:p%3Aw@proxy:2", TProxyKind::Address, u"proxy", 2, u"d@m", u"p:w",
       u"http://d@m:***@proxy:2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Value));
    const TProxySetting setting = ParseProxySetting(c.Value, TProxySource::Registry);
    ASSERT_FALSE(setting.Failure) << Narrow(setting.Failure.Text);
    EXPECT_EQ(setting.Kind, c.Kind);
    EXPECT_EQ(setting.Source, TProxySource::Registry);
    EXPECT_EQ(setting.Address.Host, c.Host);
    EXPECT_EQ(setting.Address.Port, c.Port);
    EXPECT_EQ(setting.Address.User, c.User);
    EXPECT_EQ(setting.Address.Password, c.Password);
    if (c.Shown) {
      EXPECT_EQ(ProxySettingText(setting), c.Shown);
    }
  }
}

TEST(ProxySettingTest, RefusedFormsQuoteTheValueWithoutItsPassword) {
  struct TCase {
    const char16_t* Value;
    const char16_t* Quoted;
    const char16_t* Reason;
  } cases[] = {
      {u"proxy:0", u"proxy:0", u"port must be a number"},
      {u"proxy:65536", u"proxy:65536", u"port"},
      {u"http://me:s3cret@proxy:x", u"http://me:***@proxy:x", u"not an address"},
      {u"me:s3cret@proxy/path", u"me:***@proxy/path", u"nothing but the host and the port"},
      {u"http://proxy:1/?q", u"http://proxy:1/?q", u"nothing but the host and the port"},
      {u"socks5://proxy:1080", u"socks5://proxy:1080", u"only an HTTP proxy"},
      {u"https://proxy:443", u"https://proxy:443", u"only an HTTP proxy"},
      {u"proxy lan", u"proxy lan", u"no spaces"},
      {u"pr\u00F6xy", u"pr\u00F6xy", u"printable ASCII"},
      {u"http://", u"http://", u"not an address"},
      {u"p%A9", u"p%A9", u"% escapes"},
      {u"http://a@b:s3cret@proxy:1", u"http://a@b:***@proxy:1", u"written as %40"},
      {u"http://%70roxy:1", u"http://%70roxy:1", u"% escapes"},
      // The "@" forgotten: what stands after the colon is no port and may be the password.
      {u"http://me:s3cret", u"http://me:***", u"not an address"},
      {u"me:s3cret", u"me:***", u"not an address"},
      {u"[::1]:s3cret", u"[::1]:***", u"not an address"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Value));
    const TProxySetting setting = ParseProxySetting(c.Value, TProxySource::Environment);
    ASSERT_EQ(setting.Failure.Kind, TFailureKind::BadAddress);
    const std::u16string& text = setting.Failure.Text;
    EXPECT_NE(text.find(u"\"" + std::u16string(c.Quoted) + u"\" set in KALVOR_PROXY"),
              std::u16string::npos)
        << Narrow(text);
    EXPECT_NE(text.find(c.Reason), std::u16string::npos) << Narrow(text);
    EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos) << Narrow(text);
    EXPECT_EQ(ProxySettingText(setting), text);
  }
}

TEST(ProxySettingTest, EnvironmentComesFirstAndEmptyCountsAsNotSet) {
  struct TCase {
    const char* Environment;
    TProxyKind Kind;
    TProxySource Source;
  } cases[] = {
      {nullptr, TProxyKind::None, TProxySource::Default},
      {"", TProxyKind::None, TProxySource::Default},
      {"none", TProxyKind::None, TProxySource::Environment},
      {"system", TProxyKind::System, TProxySource::Environment},
      {"127.0.0.1:3128", TProxyKind::Address, TProxySource::Environment},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Environment ? c.Environment : "(not set)");
    test::SetTestEnvironment("KALVOR_PROXY", c.Environment);
    const TProxySetting setting = ReadProxySetting();
    EXPECT_FALSE(setting.Failure);
    EXPECT_EQ(setting.Kind, c.Kind);
    EXPECT_EQ(setting.Source, c.Source);
  }
  test::SetTestEnvironment("KALVOR_PROXY", nullptr);
}

TEST(ProxySettingTest, RegistryValueOfAnotherKindIsNamed) {
  struct TCase {
    const char* Name;
    std::optional<TRegistryValue> Value;
    TProxyKind Kind;
    const char16_t* Failure; // empty: none
  } cases[] = {
      {"missing", std::nullopt, TProxyKind::None, u""},
      {"empty", TRegistryValue{true, u"", u"REG_SZ"}, TProxyKind::None, u""},
      {"system", TRegistryValue{true, u"system", u"REG_SZ"}, TProxyKind::System, u""},
      {"address", TRegistryValue{true, u"proxy:1", u"REG_SZ"}, TProxyKind::Address, u""},
      {"a number", TRegistryValue{false, u"", u"REG_DWORD"}, TProxyKind::None,
       u"The registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Proxy is "
       u"of type REG_DWORD; the proxy must be a text (REG_SZ)."},
      {"a NUL", TRegistryValue{true, std::u16string(u"proxy\0:1", 8), u"REG_SZ"}, TProxyKind::None,
       u"The registry value HKEY_CURRENT_USER\\Software\\Kalvor\\Plugin\\Proxy holds "
       u"a NUL character; the proxy must be one text without it."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProxySetting setting = RegistryProxySetting(c.Value);
    EXPECT_EQ(setting.Kind, c.Kind);
    EXPECT_EQ(setting.Failure.Text, c.Failure);
    EXPECT_EQ(setting.Failure.Failed(), *c.Failure != u'\0');
  }
}

// What the engine does with the setting once the address is read: the proxy of the REST client
// and of a download, the wrapper's module settings left alone, and a failure for a value that
// cannot be used where it would be used.
TEST(ProxySettingTest, OnlyAServerElsewhereIsReachedThroughTheProxy) {
  struct TCase {
    const char* Name;
    const char16_t* Address;
    const char* Proxy;
    bool UsesProxy;
    TProxyKind Kind; // the proxy a download is given, as a value
    bool Fails;
  } cases[] = {
      {"here, no proxy", u"127.0.0.1:11434", nullptr, false, TProxyKind::None, false},
      {"here, a proxy", u"localhost", "proxy.lan:3128", false, TProxyKind::None, false},
      {"here, a bad proxy", u"[::1]", "proxy.lan:x", false, TProxyKind::None, false},
      {"elsewhere, no proxy", u"models.lan", nullptr, false, TProxyKind::None, false},
      {"elsewhere, none", u"models.lan", "none", false, TProxyKind::None, false},
      {"elsewhere, a proxy", u"models.lan", "http://me:pw@proxy.lan:3128", true,
       TProxyKind::Address, false},
      {"elsewhere, the system's", u"models.lan", "system", false, TProxyKind::System, false},
      {"elsewhere, a bad proxy", u"models.lan", "proxy.lan:x", false, TProxyKind::None, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::SetTestEnvironment("KALVOR_PROXY", c.Proxy);
    TServerAddress address = ParseServerAddress(c.Address, TServerAddressSource::Environment);
    ASSERT_FALSE(address.Failure);
    const TProxySetting setting = ReadProxyFor(address);
    EXPECT_EQ(address.Failure.Failed(), c.Fails) << Narrow(address.Failure.Text);
    const std::optional<TProxyAddress> proxy = ProxyForServer(setting, address.IsLoopback);
    EXPECT_EQ(proxy.has_value(), c.UsesProxy);
    if (c.UsesProxy && proxy) {
      EXPECT_EQ(proxy->CurlProxy(), "http://proxy.lan:3128");
      EXPECT_EQ(proxy->Host, u"proxy.lan");
      EXPECT_EQ(proxy->Port, 3128);
      EXPECT_EQ(proxy->User, u"me");
      EXPECT_EQ(proxy->Password, u"pw");
    }
    // A download is given the route as a value, never through the wrapper's module settings.
    EXPECT_TRUE(setting.Kind == c.Kind);
    const THTTPProxySettings& module = HTTPModuleSettings();
    EXPECT_EQ(module.ProxyMode, 0);
    EXPECT_EQ(module.ProxyAddress, u"");
    EXPECT_EQ(module.ProxyUser, u"");
    EXPECT_EQ(module.ProxyPassword, u"");
  }
  test::SetTestEnvironment("KALVOR_PROXY", nullptr);
  ReleaseHTTPModule();
}

} // namespace
} // namespace kalvor
