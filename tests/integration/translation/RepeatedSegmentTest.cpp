// A repeated segment against the scripted server: answered from the translation memory without
// a request when everything its request is made of is the same, asked again when anything
// differs, and never answered from a failure.
#include "TranslationSteps.h"
#include "support/EngineFixture.h"
#include "support/EnginePeer.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/models/InstalledModels.h"
#include "kalvor/server/ServerClient.h"
#include "kalvor/text/ContextWindow.h"
#include "kalvor/text/TextService.h"
#include "kalvor/text/translation/TranslationMemory.h"
#include "platform/Utf16.h"

#include <atomic>
#include <string>

namespace kalvor::test {
namespace {

class RepeatedSegmentTest : public EngineFixture {
protected:
  // Translates and returns the number of chat requests the call sent.
  size_t Requests(const std::u16string& S, const std::u16string& AFrom, const std::u16string& ATo,
                  const std::u16string& AParams, std::u16string& AOut) {
    const size_t before = ChatRequests(Server.Requests()).size();
    EXPECT_TRUE(Engine->TranslateText(S, AFrom, ATo, AParams, AOut))
        << Narrow(Engine->GetLastEngineError());
    return ChatRequests(Server.Requests()).size() - before;
  }
};

TEST_F(RepeatedSegmentTest, TheSameRequestIsAnsweredFromMemory) {
  struct TCase {
    const char* Name;
    std::u16string Text, From, To, Params;
    size_t Requests; // for the second translation, after "Hello world" EN to DE was made
  } cases[] = {
      {"the same", u"Hello world", u"EN", u"DE", u"", 0},
      {"the same, lower-case codes", u"Hello world", u"en", u"de", u"", 0},
      // A parameter that does not reach the request changes nothing.
      {"host sampling settings", u"Hello world", u"EN", u"DE", u"Temperature=1", 0},
      {"another text", u"Hello world!", u"EN", u"DE", u"", 1},
      {"another target", u"Hello world", u"EN", u"FR", u"", 1},
      {"another source language", u"Hello world", u"", u"DE", u"", 1},
      {"a glossary", u"Hello world", u"EN", u"DE", u"GlosarryDict=world=Welt", 1},
      {"protected tags", u"Hello world", u"EN", u"DE", u"IgnoreTags=code", 1},
      {"another model", u"Hello world", u"EN", u"DE", u"Model=mistral", 1},
      // The model as sent counts, not as asked for.
      {"a name for the same model", u"Hello world", u"EN", u"DE", u"Model=llama3.2:latest", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Restart();
    Install({u"mistral:latest", u"llama3.2:latest"});
    Server.Script(ChatAnswers({u"Hallo Welt", u"Bonjour"}));
    std::u16string first, second;
    ASSERT_EQ(Requests(u"Hello world", u"EN", u"DE", u"", first), 1u);
    EXPECT_EQ(Requests(c.Text, c.From, c.To, c.Params, second), c.Requests);
    EXPECT_EQ(second, c.Requests ? u"Bonjour" : u"Hallo Welt");
    EXPECT_EQ(Engine->GetLastEngineError(), u"");
    // The action left behind is the translation's, also when nothing was sent.
    EXPECT_NE(TEnginePeer(*Engine).ComplexAction().Messages.back().Text.find(c.Text),
              std::u16string::npos);
  }
}

TEST_F(RepeatedSegmentTest, OnlyCheckedSuccessfulTranslationsAreKept) {
  // A failure: the tag lost twice.
  Server.Script(ChatAnswers({u"Hallo", u"Hallo", u"Hallo", u"Hallo"}));
  std::u16string out;
  EXPECT_FALSE(Engine->TranslateText(u"<b>Hello</b>", u"EN", u"DE", u"", out));
  EXPECT_FALSE(Engine->TranslateText(u"<b>Hello</b>", u"EN", u"DE", u"", out));
  EXPECT_EQ(ChatRequests(Server.Requests()).size(), 4u);

  // Fixed by the corrective turn: kept.
  Restart();
  Server.Script(ChatAnswers({u"Hallo", u"<b>Hallo</b>"}));
  EXPECT_EQ(Requests(u"<b>Hello</b>", u"EN", u"DE", u"", out), 2u);
  EXPECT_EQ(Requests(u"<b>Hello</b>", u"EN", u"DE", u"", out), 0u);
  EXPECT_EQ(out, u"<b>Hallo</b>");

  // A failed request: nothing kept, the next one is sent.
  Restart();
  Server.Script("[" + ReplyStep("/api/chat", 500, R"({"error":"busy"})") + "," +
                ChatAnswer(u"Hallo") + "]");
  EXPECT_FALSE(Engine->TranslateText(u"Hello", u"EN", u"DE", u"", out));
  EXPECT_EQ(Requests(u"Hello", u"EN", u"DE", u"", out), 1u);
  EXPECT_EQ(out, u"Hallo");
}

// A text part of its own against the test server speaking AApi, keeping its translations in
// AMemory: the memory is the one piece two of them share.
struct TTextPart {
  TTextPart(const std::string& ABaseURL, TServerApiKind AApi, TTranslationMemory& AMemory)
      : Client(ClientSettings(ABaseURL, AApi)),
        Catalogue(Models, Client, {kListingSilenceLimit, kBackgroundListingSilenceLimit}, &Stop),
        Context(Client, Stop), Text(Client, Catalogue, Context, AMemory, Stop, kLoadingWaitLimit) {
    Models.ModelsListed = true; // a request goes to the fallback model without a listing
  }

  static TServerClientSettings ClientSettings(const std::string& ABaseURL, TServerApiKind AApi) {
    TServerClientSettings settings;
    settings.Address = TServerAddress::Default();
    settings.Address->BaseURL = Utf8ToUtf16(ABaseURL);
    settings.Api = TApiChoice();
    settings.Api->Kind = AApi;
    return settings;
  }

  std::atomic<bool> Stop{false};
  TModelState Models;
  TServerClient Client;
  TCatalogue Catalogue;
  TContextWindow Context;
  TTextService Text;
};

TEST_F(RepeatedSegmentTest, TheMemoryKnowsTheServersApiAndIsTheEnginesOwn) {
  TTranslationMemory memory;
  std::string openAiBase = Server.BaseURL();
  openAiBase.replace(openAiBase.size() - 4, 4, "/v1");
  TTextPart first(Server.BaseURL(), TServerApiKind::Kalvor, memory);
  TTextPart second(Server.BaseURL(), TServerApiKind::Kalvor, memory);
  TTextPart openAi(openAiBase, TServerApiKind::OpenAi, memory);
  Server.Script(ChatAnswers({u"Hallo", u"Hallo"}));
  std::u16string out;
  ASSERT_FALSE(first.Text.Translate(u"Hello", u"EN", u"DE", u"", out));
  EXPECT_EQ(out, u"Hallo");
  const size_t sent = ChatRequests(Server.Requests()).size();
  ASSERT_EQ(sent, 1u);
  // Another part with the same memory remembers it.
  out.clear();
  EXPECT_FALSE(second.Text.Translate(u"Hello", u"EN", u"DE", u"", out));
  EXPECT_EQ(out, u"Hallo");
  EXPECT_EQ(ChatRequests(Server.Requests()).size(), sent);
  // Another API would send another request.
  Server.Script(Steps(
      ReplyStep("/v1/chat/completions", 200, R"({"choices":[{"message":{"content":"Hallo"}}]})")));
  ASSERT_FALSE(openAi.Text.Translate(u"Hello", u"EN", u"DE", u"", out));
  EXPECT_EQ(WithoutContextQuestions(Server.Requests()).back().Path, "/v1/chat/completions");

  // The engine keeps a memory of its own: the library's engine, made at load, remembers nothing
  // of a library loaded before.
  Server.Script(ChatAnswers({u"Hallo", u"Hallo"}));
  ASSERT_EQ(Requests(u"Hello", u"EN", u"DE", u"", out), 1u);
  EXPECT_EQ(Requests(u"Hello", u"EN", u"DE", u"", out), 0u);
  Engine = std::make_unique<TKalvorAIEngine>(ServerSettings());
  EXPECT_EQ(Requests(u"Hello", u"EN", u"DE", u"", out), 1u);
}

} // namespace
} // namespace kalvor::test
