#include "SameOrigin.h"
#include "platform/AsciiCase.h"

#include <curl/curl.h>

#include <memory>

namespace kalvor {

namespace {

std::string UrlPart(CURLU* AURL, CURLUPart APart) {
  char* part = nullptr;
  if (curl_url_get(AURL, APart, &part, CURLU_DEFAULT_PORT) != CURLUE_OK)
    return {};
  std::string text = AsciiLowerText(part);
  curl_free(part);
  return text;
}

} // namespace

bool SameOrigin(const char* ABase, const std::string& ALocation, std::string& ATarget) {
  ATarget = ALocation;
  std::unique_ptr<CURLU, void (*)(CURLU*)> base(curl_url(), curl_url_cleanup);
  std::unique_ptr<CURLU, void (*)(CURLU*)> target(curl_url(), curl_url_cleanup);
  if (!base || !target || !ABase || curl_url_set(base.get(), CURLUPART_URL, ABase, 0) ||
      curl_url_set(target.get(), CURLUPART_URL, ABase, 0) ||
      curl_url_set(target.get(), CURLUPART_URL, ALocation.c_str(), 0))
    return false;
  char* resolved = nullptr;
  if (curl_url_get(target.get(), CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
    ATarget = resolved;
    curl_free(resolved);
  }
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    if (UrlPart(base.get(), part) != UrlPart(target.get(), part))
      return false;
  return true;
}

} // namespace kalvor
