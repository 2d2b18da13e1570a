// An https server address whose certificate no trusted authority issued: the engine's requests
// are refused before anything is sent or read, with a failure that says it was the certificate.
#include "HTTPFixture.h"
#include "support/TestText.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/settings/ServerAddress.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

using test::Narrow;

bool NamesTheCertificate(const std::u16string& AText) {
  std::string text = Narrow(AText);
  for (char& c : text)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text.find("certificate") != std::string::npos;
}

TEST(ServerTLSTest, SelfSignedServerIsRefused) {
  const std::u16string origin = Utf8ToUtf16("https://127.0.0.1:" + std::to_string(test::kTLSPort));
  const TServerAddress address = ParseServerAddress(origin, TServerAddressSource::Registry);
  ASSERT_FALSE(address.Failure);

  // The transport itself, as every engine request uses it.
  TRESTClient client;
  client.BaseURL = address.BaseURL;
  TRESTResponse response;
  TRESTRequest request(client, response);
  request.Method = TRESTMethod::Get;
  request.Resource = u"tags";
  const TFailure failure = request.Execute();
  EXPECT_EQ(failure.Kind, TFailureKind::TLS) << Narrow(failure.Text);
  EXPECT_TRUE(NamesTheCertificate(failure.Text)) << Narrow(failure.Text);
  EXPECT_EQ(response.RawContent, "");
  std::cout << "  refused: " << Narrow(failure.Text) << "\n";

  TKalvorEngineSettings settings{u"", u"kalvor"};
  settings.ReadAddress = [&] { return address; };
  TKalvorAIEngine engine(settings);
  std::u16string out;
  EXPECT_FALSE(engine.GenerateText(u"Hi", u"Model=llama3.2:latest", out));
  EXPECT_EQ(out, u"");
  EXPECT_TRUE(NamesTheCertificate(engine.GetLastEngineError()))
      << Narrow(engine.GetLastEngineError());

  // The download goes through the HTTP wrapper, which refuses the same server.
  TEnginePeer(engine).SelectModels({u"phi3"});
  EXPECT_TRUE(engine.ConfigurePython());
  EXPECT_EQ(Narrow(engine.GetLastEngineError()).rfind("Downloading phi3 failed: ", 0), 0u)
      << Narrow(engine.GetLastEngineError());
  EXPECT_TRUE(TEnginePeer(engine).InstalledModels().empty());
}

} // namespace
} // namespace kalvor
