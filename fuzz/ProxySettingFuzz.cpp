// Fuzz target: the proxy setting the user writes (KALVOR_PROXY, the registry value Proxy), read
// into no proxy, the system's or an HTTP proxy, or refused with a reason.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "kalvor/settings/ProxySetting.h"

using namespace kalvor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string value =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const TProxySetting setting = ParseProxySetting(value, TProxySource::Environment);
  const std::u16string shown = ProxySettingText(setting);
  if (setting.Failure) {
    FUZZ_CHECK(setting.Failure.Kind == TFailureKind::BadAddress);
    FUZZ_CHECK(shown == setting.Failure.Text);
  } else if (setting.Kind == TProxyKind::Address) {
    const TProxyAddress& proxy = setting.Address;
    FUZZ_CHECK(!proxy.Host.empty());
    FUZZ_CHECK(proxy.Port >= 1 && proxy.Port <= 65535);
    // Without credentials, what info shows reads back as the same proxy.
    if (proxy.User.empty() && proxy.Password.empty()) {
      std::u16string whyNot;
      const auto again = ParseProxyAddress(ProxyAddressText(proxy), whyNot);
      FUZZ_CHECK(again && again->Host == proxy.Host && again->Port == proxy.Port);
    }
    if (!proxy.Password.empty())
      FUZZ_CHECK(shown.find(u":***@") != std::u16string::npos);
  }
  // A password the value holds never shows: nor in a refusal, nor in what info prints.
  if (setting.Kind == TProxyKind::Address && !setting.Address.Password.empty() &&
      setting.Address.Password != u"***")
    FUZZ_CHECK(shown.find(u":" + setting.Address.Password + u"@") == std::u16string::npos);
  return 0;
}
