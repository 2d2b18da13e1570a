// The test server's gateway as the C++ tests drive it: WantKey, then plain libcurl requests with
// and without the key, the answers they get and what the server recorded.
#include "support/TestServer.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kalvor::test {
namespace {

// Must return the full byte count, otherwise libcurl treats the transfer as failed.
size_t Append(char* AData, size_t ASize, size_t ACount, void* AUser) {
  static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
  return ASize * ACount;
}

struct TAnswer {
  long Status = 0;
  std::string Body;
};

// GET /api/tags, with the header AAuthorization when it is not empty.
TAnswer GetTags(const TTestServer& AServer, const std::string& AAuthorization) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  const std::string header = "Authorization: " + AAuthorization;
  // With an empty AAuthorization the list is null, which adds no header at all, and that is what
  // the "no key" case needs. An "Authorization:" line without a value would not test the same
  // thing.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      AAuthorization.empty() ? nullptr : curl_slist_append(nullptr, header.c_str()),
      curl_slist_free_all);
  const std::string url = AServer.BaseURL() + "/tags";
  TAnswer answer;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.Body);
  // An ASSERT cannot be used in a function that returns a value. After a failed connection Status
  // stays 0, so the caller's status check fails as well.
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.Status);
  return answer;
}

TEST(TestServerKeyTest, GatewayWantsTheKeyUntilItIsRemoved) {
  TTestServer server;
  struct TCase {
    const char* Name;
    const char* Wanted; // empty: no gateway
    bool Echo;
    const char* Authorization;
    long Status;
    const char* Body; // nullptr: not checked
  } cases[] = {
      {"no gateway", "", false, "", 200, nullptr},
      {"no key", "sk-T1", false, "", 401, R"({"error":"unauthorized"})"},
      {"wrong key", "sk-T1", false, "Bearer sk-T2", 403, R"({"error":"forbidden"})"},
      {"wrong key echoed", "sk-T1", true, "Bearer sk-T2", 403,
       R"({"error":"invalid api key: sk-T2"})"},
      {"right key", "sk-T1", false, "Bearer sk-T1", 200, nullptr},
      {"gateway removed", "", false, "Bearer sk-T1", 200, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reset has to come before WantKey, because it also removes the gateway. It clears the
    // recorded requests too, which is why exactly one is expected after each GetTags call.
    server.Reset();
    server.WantKey(c.Wanted, c.Echo);
    const TAnswer answer = GetTags(server, c.Authorization);
    EXPECT_EQ(answer.Status, c.Status);
    if (c.Body) {
      EXPECT_EQ(answer.Body, c.Body);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "refused requests are recorded too";
    const auto header = requests[0].Headers.find("authorization");
    // An absent header counts as "", so one comparison covers the cases with and without a key.
    // The lookup uses the lower-case name under which headers are recorded.
    EXPECT_EQ(header == requests[0].Headers.end() ? "" : header->second, c.Authorization);
  }
  // A gateway is set and then dropped by Reset alone, so the 200 for a request without a key can't
  // come from WantKey with an empty key, as in the last table row.
  server.WantKey("sk-T1");
  server.Reset();
  EXPECT_EQ(GetTags(server, "").Status, 200) << "a reset removes the gateway";
}

} // namespace
} // namespace kalvor::test
