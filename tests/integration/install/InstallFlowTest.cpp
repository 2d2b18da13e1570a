// The install flow against the scripted server: which installed models are deleted and in which
// order, the downloads with their progress reports, error lines, split lines, cancellation from the
// host's callback and from another thread, and transfers that fail.
#include "../../unit/net/TestEnvironment.h"
#include "support/EngineFixture.h"

#include "engine/EngineFailureKinds.h"
#include "kalvor/KalvorAIEngine.h"
#include "net/AnswerLimits.h"
#include "net/HTTPWrapper.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kalvor {
namespace {

using test::Base64;
using test::JsonText;
using test::Wide;

// Runs the engine's install flow against the scripted server and compares three records of each
// run: the requests the server received, the calls made to the host's callback, and the engine's
// list of installed models. A test makes an engine, installs models on both sides, scripts the
// server's answers, chooses models and then runs ConfigurePython, which deletes what is no longer
// chosen before it downloads what is missing. The choice is made either through the page's text
// with SetOptsValues or directly by id with SelectModels. Gates in the scripted answers and the
// OnCall hook fix the moment at which a chunk arrives or a cancel happens.
const std::u16string kDeleting = u"Deleting\u2026";
// Expected when a run ends with no model chosen; language 9 gives this English text and language 7
// the German one checked in GermanTexts.
const std::u16string kNothingSelected = u"No language model has been selected.\r\rPlease select a "
                                        u"language model from the list or press \"Cancel\".";
const std::u16string kLlamaTitle = u"Downloading Llama 3.2. This can take some time\u2026";

// One call of the host's callback. Deletions report 0 of 0, downloads a percentage of 100. The
// comparison takes in all three values, so whole sequences of calls can be checked in order.
struct TCall {
  int32_t Pos;
  int32_t Max;
  std::u16string Title;
  bool operator==(const TCall& AOther) const {
    return Pos == AOther.Pos && Max == AOther.Max && Title == AOther.Title;
  }
};

// GoogleTest finds this function by the type of its argument and prints readable calls when a
// comparison fails.
void PrintTo(const TCall& ACall, std::ostream* AOut) {
  *AOut << "(" << ACall.Pos << ", " << ACall.Max << ", \"" << Utf16ToUtf8(ACall.Title) << "\")";
}

// One chunk of a scripted answer; a gate holds it back until the test releases it.
struct TChunk {
  // Raw bytes, which need not end at a line or at a character; base64 carries them unchanged
  // inside the JSON script.
  std::string Data;
  // Empty for a chunk that is sent at once. Tests name a gate "never" when they do not release it,
  // so that only a cancel can end the transfer.
  std::string Gate;
};

// A pull answer sent chunk by chunk, each as raw bytes (a chunk may end inside a character); AExtra
// adds members to the step (",\"no_last_chunk\":true").
std::string PullStep(const std::vector<TChunk>& AChunks, const std::string& AExtra = "") {
  // A single chunk "x" without a gate gives
  // {"path":"/api/pull","method":"POST","chunks":[{"data_b64":"eA=="}]}.
  std::string step = R"({"path":"/api/pull","method":"POST","chunks":[)";
  for (size_t i = 0; i < AChunks.size(); ++i) {
    if (i)
      step += ',';
    step += "{\"data_b64\":\"" + Base64(AChunks[i].Data) + "\"";
    // The member is left out for an ungated chunk, rather than sent as a gate with an empty name.
    if (!AChunks[i].Gate.empty())
      step += ",\"gate\":" + JsonText(AChunks[i].Gate);
    step += '}';
  }
  return step + "]" + AExtra + "}";
}

// Engines of its own, made per test with the host's callback.
class InstallFlowTest : public test::EngineFixture {
protected:
  // Grows over the whole test, so tests that run the flow several times clear it before a run
  // whose calls they check.
  std::vector<TCall> Calls;
  // Often refers to an engine local to the test, so it is set back to nullptr once the run is
  // over; left in place, a hook that cancels would also act on the next run.
  std::function<void(const TCall&)> OnCall; // runs inside the host's callback
  // Does not own the engine. Installed and InstalledIDs read through it, so they may be used only
  // after Prepare and while that engine lives.
  TKalvorAIEngine* Current = nullptr;       // the engine the test made last

  // The server starts without models and no engine is made here, because the tests need different
  // settings and callbacks.
  void SetUp() override { Server.Reset("[]"); }

  // The host's callback: records each call and runs OnCall.
  TExternalProgressCallback HostCallback() {
    return [this](int32_t APos, int32_t AMax, const std::u16string& ATitle) {
      // Recorded before OnCall runs, so a hook that cancels still leaves its own call in the list.
      // The hook gets a reference into Calls and must not add to or clear the list.
      Calls.push_back({APos, AMax, ATitle});
      if (OnCall)
        OnCall(Calls.back());
    };
  }

  // AEngine, given the host's callback as the host gives it.
  void Prepare(TKalvorAIEngine& AEngine) {
    // 9 selects the English texts that the constants above expect.
    AEngine.SetProgressCallback(HostCallback(), 9);
    Current = &AEngine;
  }

  // An empty ABaseURL keeps the test server's address; another one leads the engine away from it.
  std::unique_ptr<TKalvorAIEngine> MakeEngine(const std::u16string& ABaseURL = u"") {
    TKalvorEngineSettings settings = ServerSettings();
    if (!ABaseURL.empty())
      settings.BaseURL = ABaseURL;
    // The engine lives on the heap, so Current stays valid when the unique_ptr is handed to the
    // caller.
    auto engine = std::make_unique<TKalvorAIEngine>(settings);
    Prepare(*engine);
    return engine;
  }

  // Installed on both sides: in the engine's list and on the server.
  void Install(TKalvorAIEngine& AEngine, const std::vector<std::u16string>& AIDs) {
    std::vector<TInstalledModel> models;
    std::string names = "[";
    for (const auto& id : AIDs) {
      // The display name is the engine's own for this id, so the entry looks like one the engine
      // made itself.
      models.push_back({id, TEnginePeer(AEngine).ModelDisplayName(id)});
      // The size is 1 while only the bracket is there, so the comma starts with the second name:
      // a:1 and b:2 give ["a:1","b:2"].
      names += (names.size() > 1 ? "," : "") + JsonText(Utf16ToUtf8(id));
    }
    TEnginePeer(AEngine).SetInstalledModels(std::move(models));
    // This starts the server over with the new names, so a test scripts its answers after Install,
    // not before.
    Server.Reset(names + "]");
  }

  // The list of the engine the test made last.
  const std::vector<TInstalledModel>& Installed() const {
    return TEnginePeer(*Current).InstalledModels();
  }

  // Keeps the order of the engine's list; the tests compare that order too.
  std::vector<std::u16string> InstalledIDs() const {
    std::vector<std::u16string> ids;
    for (const auto& entry : Installed())
      ids.push_back(entry.ID);
    return ids;
  }
};

// Names sent with the recorded requests of one method, in order.
std::vector<std::string> Bodies(const std::vector<test::TRecordedRequest>& ARequests,
                                const std::string& AMethod) {
  // Separates deletions (DELETE) from downloads (POST) while keeping the order in which each kind
  // was sent.
  std::vector<std::string> bodies;
  for (const auto& request : ARequests)
    if (request.Method == AMethod)
      bodies.push_back(request.Body);
  return bodies;
}

TEST_F(InstallFlowTest, DeletesUncheckedModelsLastFirstThenReportsNothingSelected) {
  auto engine = MakeEngine();
  Install(*engine, {u"llama3.2:latest", u"qwen2:7b"});
  // Option 1 with an empty value means that every item of the page was unchecked.
  ASSERT_TRUE(engine->SetOptsValues(u"1="));
  EXPECT_FALSE(engine->ConfigurePython());

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.Method, "DELETE");
    EXPECT_EQ(request.Path, "/api/delete");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
  }
  EXPECT_EQ(requests[0].Body, R"({"name":"qwen2:7b"})");
  EXPECT_EQ(requests[1].Body, R"({"name":"llama3.2:latest"})");
  // One call goes with each deletion. The last one, with an empty title, belongs to a run that
  // ends with nothing selected; runs that have a selection end without it.
  EXPECT_EQ(Calls, (std::vector<TCall>{{0, 0, kDeleting}, {0, 0, kDeleting}, {0, 0, u""}}));
  EXPECT_TRUE(Installed().empty());
  EXPECT_EQ(engine->GetLastEngineError(), kNothingSelected);
}

// A deletion the server refuses keeps its reason, also when nothing is left selected.
TEST_F(InstallFlowTest, ARefusedDeletionKeepsItsReasonWhenNothingIsSelected) {
  struct TCase {
    const char* Name;
    std::string Step;
    // A status code where the server gave one. A cut connection has none, so that case only
    // repeats the general text.
    std::string Reason;
  } cases[] = {
      {"403", R"([{"path":"/api/delete","status":403,"body":"{\"error\":\"forbidden\"}"}])", "403"},
      {"500", R"([{"path":"/api/delete","status":500,"body":"{\"error\":\"disk busy\"}"}])", "500"},
      {"cut", R"([{"path":"/api/delete","close":true}])", "Deleting llama3.2:latest failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Reset();
    Calls.clear();
    auto engine = MakeEngine();
    Install(*engine, {u"llama3.2:latest"});
    Server.Script(c.Step);
    ASSERT_TRUE(engine->SetOptsValues(u"1="));
    EXPECT_FALSE(engine->ConfigurePython());
    const std::string error = Utf16ToUtf8(engine->GetLastEngineError());
    EXPECT_NE(error.find("Deleting llama3.2:latest failed"), std::string::npos) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    // The run also ends with nothing selected, but that must not replace the failed deletion as
    // the reported error.
    EXPECT_NE(TEnginePeer(*engine).LastErrorKind(), TEngineFailureKind::NothingSelected);
  }
}

// The choice comes back as display names, so each has to be matched to the installed ids behind
// it. One item can stand for several models and one model can belong to several items; a model is
// deleted only if the page showed it and no checked item stands for it.
TEST_F(InstallFlowTest, DeletesOnlyWhatThePageOfferedAndTheUserUnchecked) {
  struct TCase {
    const char* Name;
    std::vector<std::u16string> Installed;
    // Items are separated by semicolons. "1=Phi-3;" has an empty second part, which matches no
    // model and so does not save qwen2:latest.
    std::u16string Values; // as the host returns it
    // In the order sent, from the end of the list to its start: with llama3.2:latest, phi3 and
    // llama3.2 installed and only Phi-3 checked, llama3.2 goes first and llama3.2:latest second.
    std::vector<std::string> Deleted;
    // The survivors keep their places relative to each other, whichever entries were removed
    // between them.
    std::vector<std::u16string> Remaining;
  } cases[] = {
      {"choice equal to the installed models",
       {u"llama3.2:latest", u"qwen2:7b"},
       u"1=Llama 3.2;Qwen2 7b",
       {},
       {u"llama3.2:latest", u"qwen2:7b"}},
      {"models the page did not offer stay",
       {u"llama3.2:1b", u"mistral-nemo:latest", u"qwen2:7b"},
       u"1=Llama 3.2",
       {R"({"name":"qwen2:7b"})"},
       {u"llama3.2:1b", u"mistral-nemo:latest"}},
      {"the page's own choice changes nothing",
       {u"llama3.2:latest", u"mistral-nemo:latest", u"qwen2:7b", u"deepseek-r1:8b"},
       u"1=DeepSeek R1 4.9Gb;Llama 3.2;Qwen2 7b",
       {},
       {u"llama3.2:latest", u"mistral-nemo:latest", u"qwen2:7b", u"deepseek-r1:8b"}},
      {"every model a checked item stands for stays",
       {u"llama3.2:latest", u"llama3.2"},
       u"1=Llama 3.2",
       {},
       {u"llama3.2:latest", u"llama3.2"}},
      {"an unchecked item deletes every model it stands for",
       {u"llama3.2:latest", u"phi3", u"llama3.2"},
       u"1=Phi-3",
       {R"({"name":"llama3.2"})", R"({"name":"llama3.2:latest"})"},
       {u"phi3"}},
      {"a selected id that a model provides keeps it",
       {u"llama3.2:latest"},
       u"1=llama3.2",
       {},
       {u"llama3.2:latest"}},
      {"a model two items stand for stays while one is checked",
       {u"llava-llama3:latest"},
       u"1=Llama 3",
       {},
       {u"llava-llama3:latest"}},
      {"an empty part of the choice keeps nothing",
       {u"qwen2:latest", u"phi3"},
       u"1=Phi-3;",
       {R"({"name":"qwen2:latest"})"},
       {u"phi3"}},
      {"ids are compared exactly", {u"Qwen2:7b"}, u"1=qwen2:7b", {R"({"name":"Qwen2:7b"})"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto engine = MakeEngine();
    Install(*engine, c.Installed);
    // Whatever is still to be downloaded fails at once, so only the deletions count here.
    Server.Script(R"([{"path":"/api/pull","status":404,"body":"{\"error\":\"no\"}"},)"
                  R"({"path":"/api/pull","status":404,"body":"{\"error\":\"no\"}"}])");
    Calls.clear();
    ASSERT_TRUE(engine->SetOptsValues(c.Values));
    // True although downloads may have failed: the result does not tell whether every model
    // arrived.
    EXPECT_TRUE(engine->ConfigurePython());
    EXPECT_EQ(Bodies(Server.Requests(), "DELETE"), c.Deleted);
    EXPECT_EQ(InstalledIDs(), c.Remaining);
    size_t deletingCalls = 0;
    // Only the deletion titles are counted, so calls of a download would not disturb the
    // comparison.
    for (const auto& call : Calls)
      deletingCalls += call.Title == kDeleting;
    EXPECT_EQ(deletingCalls, c.Deleted.size());
  }
}

TEST_F(InstallFlowTest, NothingToDoSendsNothingAndReportsNothing) {
  auto engine = MakeEngine();
  Install(*engine, {u"llama3.2:latest", u"custom:1"});
  // Selecting by id goes past the page's text, so a model such as custom:1 can be chosen without
  // knowing its item.
  TEnginePeer(*engine).SelectModels({u"llama3.2:latest", u"custom:1"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_TRUE(Calls.empty());
  EXPECT_EQ(Installed().size(), 2u);
}

TEST_F(InstallFlowTest, FailedDeletionKeepsTheModelAndGoesOn) {
  auto engine = MakeEngine();
  Install(*engine, {u"a:1", u"b:2", u"c:3"});
  // Only one answer is scripted, so it meets the first deletion, c:3. The deletion of b:2 gets the
  // server's normal handling and succeeds.
  Server.Script(R"([{"path":"/api/delete","status":500,"body":"{\"error\":\"busy\"}"}])");
  TEnginePeer(*engine).SelectModels({u"a:1"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_EQ(Bodies(Server.Requests(), "DELETE"),
            (std::vector<std::string>{R"({"name":"c:3"})", R"({"name":"b:2"})"}));
  // c:3 stays listed because the server still has it, while b:2 is gone.
  EXPECT_EQ(InstalledIDs(), (std::vector<std::u16string>{u"a:1", u"c:3"}));
  EXPECT_EQ(Calls, (std::vector<TCall>{{0, 0, kDeleting}, {0, 0, kDeleting}}));
  // The successful deletion of b:2 afterwards does not wipe out the error about c:3.
  EXPECT_NE(engine->GetLastEngineError().find(u"c:3"), std::u16string::npos);
}

// The pull answer is read as one JSON object per line. A progress line needs a total and a
// completed count to be reported, lines that are not JSON are passed over, and only a success line
// makes the model count as installed.
TEST_F(InstallFlowTest, PullStreams) {
  struct TCase {
    const char* Name;
    std::vector<TChunk> Chunks;
    // Percentages are cut, not rounded: 2 of 3 gives 66. Numbers sent as text count too, so "3" of
    // "4" gives 75. A total of 0 reports nothing, which also avoids a division by zero.
    std::vector<TCall> Calls;
    // True only for streams with a success line; it counts even when it is the last line and has
    // no line feed.
    bool Added;
    // Marks errors the server stated in its stream, as opposed to transfers that broke off, which
    // FailedTransfersLeaveAClearMessage covers.
    bool IsError;
    std::u16string Error;
  } cases[] = {
      {"percentages",
       {{R"({"status":"pulling manifest"})"
         "\n",
         ""},
        {R"({"status":"pulling 6a07","digest":"sha256:6a07","total":200,"completed":50})"
         "\n",
         ""},
        {R"({"status":"pulling 6a07","total":3,"completed":2})"
         "\n",
         ""},
        {R"({"status":"verifying sha256 digest"})"
         "\n"
         R"({"status":"writing manifest"})"
         "\n"
         R"({"status":"success"})"
         "\n",
         ""}},
       {{25, 100, kLlamaTitle}, {66, 100, kLlamaTitle}},
       true,
       false,
       u""},
      {"lines without totals report nothing",
       {{R"({"status":"pulling manifest"})"
         "\n"
         R"({"status":"pulling 6a07","total":200})"
         "\n"
         R"({"status":"downloading","completed":5})"
         "\n"
         R"({"status":"pulling 6a07","total":0,"completed":0})"
         "\n"
         R"({"status":"success"})"
         "\n",
         ""}},
       {},
       true,
       false,
       u""},
      {"several lines in one read, text numbers, garbage skipped",
       {{"not json\n"
         R"({"status":"downloading x","total":"4","completed":"3"})"
         "\r\n\n"
         R"({"status":"pulling x","total":4,"completed":4})"
         "\n"
         R"({"status":"success"})",
         ""}},
       {{75, 100, kLlamaTitle}, {100, 100, kLlamaTitle}},
       true,
       false,
       u""},
      {"error line",
       {{R"({"status":"pulling manifest"})"
         "\n",
         ""},
        {R"({"error":"pull model manifest: file does not exist"})"
         "\n",
         ""}},
       {},
       false,
       true,
       u"pull model manifest: file does not exist"},
      {"error as the last line without a line feed",
       {{R"({"status":"pulling x","total":10,"completed":1})"
         "\n"
         R"({"error":"max retries exceeded"})",
         ""}},
       {{10, 100, kLlamaTitle}},
       false,
       true,
       u"max retries exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto engine = MakeEngine();
    Install(*engine, {});
    Server.Script("[" + PullStep(c.Chunks) + "]");
    Calls.clear();
    TEnginePeer(*engine).SelectModels({u"llama3.2"});
    // A failed download does not make the run fail; the error kind and text tell what happened.
    EXPECT_TRUE(engine->ConfigurePython());

    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/api/pull");
    EXPECT_EQ(requests[0].Body, R"({"name":"llama3.2"})");
    EXPECT_EQ(Calls, c.Calls);
    // The title is set even when no progress was reported, as in the case of lines without totals.
    EXPECT_EQ(TEnginePeer(*engine).ProgressTitle(), kLlamaTitle);
    EXPECT_EQ((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError), c.IsError);
    EXPECT_EQ(Utf16ToUtf8(engine->GetLastEngineError()), Utf16ToUtf8(c.Error));
    if (c.Added) {
      ASSERT_EQ(Installed().size(), 1u);
      // The new entry has the id as it was chosen, without a tag added.
      EXPECT_EQ(Installed()[0].ID, u"llama3.2");
      EXPECT_EQ(Installed()[0].DisplayName, u"Llama 3.2");
    } else {
      EXPECT_TRUE(Installed().empty());
    }
  }
}

TEST_F(InstallFlowTest, LineSplitBetweenTwoReadsIsJoined) {
  struct TCase {
    const char* Name;
    // The first half has no line feed at its end, so the engine has to keep it until the next
    // read. In the progress case the total of 200 comes in the first read and the completed 50 in
    // the second, and only the joined line gives 25.
    std::string FirstHalf, SecondHalf;
    std::vector<TCall> Calls;
    bool Added;
  } cases[] = {
      {"progress line",
       R"({"status":"pulling x","total":200,)",
       R"("completed":50})"
       "\n"
       R"({"status":"success"})"
       "\n",
       {{1, 100, kLlamaTitle}, {25, 100, kLlamaTitle}},
       true},
      {"error line",
       R"({"err)",
       R"(or":"disk full"})"
       "\n",
       {{1, 100, kLlamaTitle}},
       false},
      {"multi-byte character cut in two",
       "{\"error\":\"Datentr\xC3",
       "\xA4ger voll\"}\n",
       {{1, 100, kLlamaTitle}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto engine = MakeEngine();
    Install(*engine, {});
    // The second half is held back until the engine has reported the first read, so the halves
    // arrive in two reads for certain.
    Server.Script("[" +
                  PullStep({{R"({"status":"pulling x","total":100,"completed":1})"
                             "\n" +
                                 c.FirstHalf,
                             ""},
                            {c.SecondHalf, "second-half"}}) +
                  "]");
    Calls.clear();
    // The call for 1 of 100 comes from the complete line before the first half. It shows that this
    // read has been handled, so the second half can now be let through.
    OnCall = [this](const TCall&) { Server.ReleaseGate("second-half"); };
    TEnginePeer(*engine).SelectModels({u"llama3.2"});
    EXPECT_TRUE(engine->ConfigurePython());
    OnCall = nullptr;
    EXPECT_EQ(Calls, c.Calls);
    // The cut error lines must be recognised as errors of the server; read separately, neither
    // half would be valid JSON.
    EXPECT_EQ((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError), !c.Added);
    EXPECT_EQ(Installed().size(), c.Added ? 1u : 0u);
  }
}

TEST_F(InstallFlowTest, GermanTexts) {
  auto engine = MakeEngine();
  // Replaces the callback and the language that MakeEngine set; 7 selects German.
  engine->SetProgressCallback(HostCallback(), 7);
  Install(*engine, {u"qwen2:7b"});
  Server.Script("[" +
                PullStep({{R"({"status":"pulling x","total":2,"completed":1})"
                           "\n",
                           ""}}) +
                "]");
  TEnginePeer(*engine).SelectModels({u"llama3.2"});
  EXPECT_TRUE(engine->ConfigurePython());
  const std::u16string title = u"Lade Llama 3.2. Das kann eine Weile dauern\u2026";
  // qwen2:7b is not chosen, so its deletion is reported first. The download then reports 1 of 2 as
  // 50.
  EXPECT_EQ(Calls, (std::vector<TCall>{{0, 0, u"L\u00F6sche\u2026"}, {50, 100, title}}));
  EXPECT_EQ(TEnginePeer(*engine).ProgressTitle(), title);

  Calls.clear();
  // With an empty selection the run returns false and gives the German form of the message.
  TEnginePeer(*engine).SelectModels({});
  EXPECT_FALSE(engine->ConfigurePython());
  EXPECT_EQ(engine->GetLastEngineError(),
            u"Kein Sprachmodell wurde ausgew\u00E4hlt.\r\rBitte w\u00E4hlen "
            u"Sie ein Sprachmodell "
            u"aus der Liste aus oder w\u00E4hlen Sie \"Abbrechen\".");
}

// Both answers are for the same path and are used in the order of the script: llama3.2 gets the
// error line, phi3 the success. The failure does not stop the flow, and the later success leaves
// no error behind.
TEST_F(InstallFlowTest, LaterPullClearsAnEarlierError) {
  auto engine = MakeEngine();
  Install(*engine, {});
  Server.Script("[" + PullStep({{"{\"error\":\"first failed\"}\n", ""}}) + "," +
                PullStep({{"{\"status\":\"success\"}\n", ""}}) + "]");
  TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_EQ(Bodies(Server.Requests(), "POST"),
            (std::vector<std::string>{R"({"name":"llama3.2"})", R"({"name":"phi3"})"}));
  EXPECT_FALSE((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError));
  EXPECT_EQ(engine->GetLastEngineError(), u"");
  EXPECT_EQ(InstalledIDs(), std::vector<std::u16string>{u"phi3"});
  EXPECT_EQ(TEnginePeer(*engine).ProgressTitle(),
            u"Downloading Phi-3. This can take some time\u2026");
}

// No answer is scripted here, so the test server handles the deletion, the download and the
// listing by itself, and the parts have to fit together without prepared replies.
TEST_F(InstallFlowTest, StandInDownloadEndToEnd) {
  auto engine = MakeEngine();
  Install(*engine, {u"qwen2:7b"});
  ASSERT_TRUE(engine->SetOptsValues(u"1=Mistral"));
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_EQ(InstalledIDs(), std::vector<std::u16string>{u"mistral"});
  // Stops the test when there was no call, because front() and back() need at least one.
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.front(), (TCall{0, 0, kDeleting}));
  EXPECT_EQ(Calls.back().Pos, 100);
  // Starts at 1 because the first call is the deletion. The number of progress calls is left open;
  // only their form and the final 100 are fixed.
  for (size_t i = 1; i < Calls.size(); ++i) {
    EXPECT_EQ(Calls[i].Max, 100);
    EXPECT_EQ(Calls[i].Title, u"Downloading Mistral. This can take some time\u2026");
  }
  ASSERT_TRUE(TEnginePeer(*engine).FillModels(true));
  // Before this the list held the id as chosen, mistral. Reading the list from the server replaces
  // it with the server's own name, which has the tag.
  EXPECT_EQ(InstalledIDs(), std::vector<std::u16string>{u"mistral:latest"});
}

TEST_F(InstallFlowTest, CancelFromInsideTheCallbackStopsTheFlow) {
  auto engine = MakeEngine();
  Install(*engine, {});
  Server.Script("[" +
                PullStep({{R"({"status":"pulling x","total":4,"completed":1})"
                           "\n"
                           R"({"status":"pulling x","total":4,"completed":2})"
                           "\n",
                           ""},
                          {"{\"status\":\"success\"}\n", "never"}}) +
                "]");
  // Cancels at the first report, 1 of 4. The line for 2 of 4 is already in the same read but must
  // not be reported, and the chunk behind the gate "never" would block the run if the transfer
  // went on.
  OnCall = [&engine](const TCall&) { EXPECT_TRUE(engine->CancelConfigurationTask()); };
  TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
  // A cancelled run still returns true; the missing model and the missing request for phi3 show
  // that it stopped.
  EXPECT_TRUE(engine->ConfigurePython());
  OnCall = nullptr;
  // Nothing more is reported once the host asked to stop, not even the rest of the same read.
  EXPECT_EQ(Calls, (std::vector<TCall>{{25, 100, kLlamaTitle}}));
  EXPECT_TRUE(Installed().empty());
  EXPECT_EQ(Bodies(Server.Requests(), "POST"), std::vector<std::string>{R"({"name":"llama3.2"})"});

  // The next run starts afresh.
  Calls.clear();
  // Starts the server over, so the old request and the unfinished answer play no part in the
  // second run. That run succeeds only if the engine has dropped the earlier cancel.
  Server.Reset("[]");
  Server.Script("[" + PullStep({{"{\"status\":\"success\"}\n", ""}}) + "]");
  TEnginePeer(*engine).SelectModels({u"phi3"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_EQ(InstalledIDs(), std::vector<std::u16string>{u"phi3"});
}

TEST_F(InstallFlowTest, CancelDuringDeletionsStopsAfterTheRunningOne) {
  auto engine = MakeEngine();
  Install(*engine, {u"a:1", u"b:2", u"c:3"});
  // The cancel comes from the report about c:3. That deletion is still carried out and taken off
  // the list, but b:2 and a:1 are left alone and the download of phi3 does not begin.
  OnCall = [&engine](const TCall&) { engine->CancelConfigurationTask(); };
  TEnginePeer(*engine).SelectModels({u"phi3"});
  EXPECT_TRUE(engine->ConfigurePython());
  OnCall = nullptr;
  EXPECT_EQ(Bodies(Server.Requests(), "DELETE"), std::vector<std::string>{R"({"name":"c:3"})"});
  EXPECT_TRUE(Bodies(Server.Requests(), "POST").empty());
  EXPECT_EQ(InstalledIDs(), (std::vector<std::u16string>{u"a:1", u"b:2"}));
}

TEST_F(InstallFlowTest, WithoutCallbackLinesAreStillReadAndCancelWorks) {
  auto engine = MakeEngine();
  // Takes away the callback that MakeEngine set. Reading the stream must not depend on it, or the
  // error line in the second chunk would go unnoticed.
  engine->SetProgressCallback(nullptr, 9);
  Install(*engine, {});
  Server.Script("[" +
                PullStep({{R"({"status":"pulling x","total":2,"completed":1})"
                           "\n",
                           ""},
                          {R"({"error":"no space left on device"})"
                           "\n",
                           ""}}) +
                "]");
  TEnginePeer(*engine).SelectModels({u"llama3.2"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_TRUE((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError));
  EXPECT_EQ(engine->GetLastEngineError(), u"no space left on device");
  EXPECT_TRUE(Installed().empty());

  // Cancelled from another thread once the download runs; the chunk released afterwards is the next
  // read, which ends the transfer.
  Server.Reset("[]");
  Server.Script("[" +
                PullStep({{R"({"status":"pulling x","total":2,"completed":1})"
                           "\n",
                           ""},
                          {R"({"status":"pulling x","total":2,"completed":2})"
                           "\n",
                           "after-cancel"},
                          {"{\"status\":\"success\"}\n", "never"}}) +
                "]");
  TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
  std::thread host([this, &engine] {
    // The flow has to be running before the cancel, because a cancel given earlier is cleared when
    // a run starts.
    Server.WaitForRequests(1, 30000);
    engine->CancelConfigurationTask();
    // Released only after the cancel, so the read this chunk causes already finds the request to
    // stop. In the other order the engine could read on to the gate "never" and wait there.
    Server.ReleaseGate("after-cancel");
  });
  EXPECT_TRUE(engine->ConfigurePython());
  host.join();
  EXPECT_TRUE(Installed().empty());
  // phi3 was chosen as well, but its download must not begin after the cancel.
  EXPECT_EQ(Bodies(Server.Requests(), "POST"), std::vector<std::string>{R"({"name":"llama3.2"})"});
}

// In these cases no complete, readable error line arrives from the server, so the engine has to
// word the failure itself. The message names the model's id, not its display name.
TEST_F(InstallFlowTest, FailedTransfersLeaveAClearMessage) {
  struct TCase {
    const char* Name;
    // Sends the engine to an address other than the test server's, so no step is scripted for it.
    bool Unreachable;
    // The long error line holds kMaxPullLineBytes letters besides its JSON, so it is over the
    // limit and its text is not taken as the server's error. The cut line is not taken either,
    // although it begins like one.
    std::string Step;
    // Reports made before the failure stand. 4 of 4 gives 100, yet the model is not installed,
    // because the success line is missing.
    std::vector<TCall> Calls;
  } cases[] = {
      {"server not reachable", true, "", {}},
      {"connection cut in the middle of a line",
       false,
       PullStep({{R"({"status":"pulling x","total":200,"completed":50})"
                  "\n"
                  R"({"error":"the cut line)",
                  ""}},
                ",\"no_last_chunk\":true"),
       {{25, 100, kLlamaTitle}}},
      {"connection closed before an answer", false, R"({"path":"/api/pull","close":true})", {}},
      {"stream ends without its success line",
       false,
       PullStep({{R"({"status":"pulling x","total":4,"completed":4})"
                  "\n"
                  R"({"status":"verifying sha256 digest"})"
                  "\n",
                  ""}}),
       {{100, 100, kLlamaTitle}}},
      {"error line longer than a status line may be",
       false,
       PullStep({{R"({"error":")" + std::string(kMaxPullLineBytes, 'e') + "\"}\n", ""}}),
       {}},
      {"empty answer", false, R"({"path":"/api/pull","body":""})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto engine = c.Unreachable ? MakeEngine(u"http://127.0.0.1:9/api") : MakeEngine();
    Install(*engine, {});
    if (!c.Step.empty())
      Server.Script("[" + c.Step + "]");
    Calls.clear();
    TEnginePeer(*engine).SelectModels({u"llama3.2"});
    EXPECT_TRUE(engine->ConfigurePython());
    EXPECT_TRUE(Installed().empty());
    EXPECT_FALSE((TEnginePeer(*engine).LastErrorKind() == TFailureKind::ServerError));
    EXPECT_EQ(Calls, c.Calls);
    const std::u16string error = engine->GetLastEngineError();
    const std::u16string prefix = u"Downloading llama3.2 failed: ";
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the prefix; the next check asks for a reason behind it.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << Utf16ToUtf8(error);
    EXPECT_GT(error.size(), prefix.size()) << Utf16ToUtf8(error);
  }
}

TEST_F(InstallFlowTest, FlowGoesOnAfterAFailedTransfer) {
  auto engine = MakeEngine();
  Install(*engine, {});
  // Only the first download is scripted to break. The one for phi3 is answered by the test server
  // itself, and its success clears the error of the first.
  Server.Script(R"([{"path":"/api/pull","close":true}])");
  TEnginePeer(*engine).SelectModels({u"llama3.2", u"phi3"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_EQ(Bodies(Server.Requests(), "POST"),
            (std::vector<std::string>{R"({"name":"llama3.2"})", R"({"name":"phi3"})"}));
  EXPECT_EQ(InstalledIDs(), std::vector<std::u16string>{u"phi3"});
  EXPECT_EQ(engine->GetLastEngineError(), u"");
}

TEST_F(InstallFlowTest, FallbackAttemptStartsAFreshAnswer) {
  // A server elsewhere, reached through the proxy the user set; the test server stands in for
  // both. The attempt through the proxy is refused with an answer that ends inside a line, the
  // direct attempt then carries the error.
  const std::string port = Server.HostPort().substr(Server.HostPort().find(':') + 1);
  // This is a setting of the whole process, so it is taken back right after the run, before any
  // check.
  test::SetTestEnvironment("KALVOR_PROXY", ("127.0.0.1:" + port).c_str());
  TKalvorEngineSettings settings{u"", u"kalvor"};
  // The address still leads to the test server, but the host name and IsLoopback = false make the
  // engine treat it as another machine, for which a proxy is considered.
  settings.ReadAddress = [this] {
    TServerAddress address = TServerAddress::Default();
    address.BaseURL = Wide(Server.BaseURL());
    address.Host = u"models.lan";
    address.IsLoopback = false;
    return address;
  };
  TKalvorAIEngine engine(settings);
  Prepare(engine);
  Install(engine, {});
  // The refusal ends without a line feed. If its text were kept, the direct answer would be read
  // as "proxy refused: " followed by the JSON, which is no valid line, and the server's error
  // would be lost.
  Server.Script(R"([{"path":"/api/pull","status":502,"body":"proxy refused: "},)" +
                PullStep({{"{\"error\":\"no such model\"}\n", ""}}) + "]");
  TEnginePeer(engine).SelectModels({u"llama3.2"});
  const bool result = engine.ConfigurePython();
  test::SetTestEnvironment("KALVOR_PROXY", nullptr);
  EXPECT_TRUE(result);
  // One request came through the proxy and one directly; the test server records both.
  EXPECT_EQ(Bodies(Server.Requests(), "POST").size(), 2u);
  EXPECT_TRUE((TEnginePeer(engine).LastErrorKind() == TFailureKind::ServerError));
  EXPECT_EQ(engine.GetLastEngineError(), u"no such model");
  EXPECT_TRUE(Installed().empty());
  // The proxy was the download's only: nothing of it stays in the module's settings.
  EXPECT_EQ(HTTPModuleSettings().ProxyMode, 0);
  EXPECT_EQ(HTTPModuleSettings().ProxyAddress, u"");
}

TEST_F(InstallFlowTest, ThisMachineIsNeverReachedThroughAProxy) {
  // Module settings that name a proxy (the test server again) do not count for a download from a
  // server on this machine: one direct attempt, whose refusal is the result.
  THTTPProxySettings& settings = HTTPModuleSettings();
  // A copy, since settings refers to the shared object that is changed below.
  const THTTPProxySettings saved = settings;
  settings.ProxyMode = 1;
  settings.ProxyAddress = u"127.0.0.1";
  settings.ProxyPort = std::stoi(Server.HostPort().substr(Server.HostPort().find(':') + 1));
  auto engine = MakeEngine();
  Install(*engine, {});
  // The second answer is there to expose a second attempt: if one were made, the count would be 2
  // and the error would read "no such model".
  Server.Script(R"([{"path":"/api/pull","status":502,"body":"proxy refused: "},)" +
                PullStep({{"{\"error\":\"no such model\"}\n", ""}}) + "]");
  TEnginePeer(*engine).SelectModels({u"llama3.2"});
  const bool result = engine->ConfigurePython();
  // Restored before the checks, so that other tests in the process do not inherit the proxy.
  settings = saved;
  EXPECT_TRUE(result);
  EXPECT_EQ(Bodies(Server.Requests(), "POST").size(), 1u);
  // For a refused status the message quotes the status line, not the body.
  EXPECT_EQ(engine->GetLastEngineError(), u"Downloading llama3.2 failed: HTTP/1.1 502 Bad Gateway");
  EXPECT_TRUE(Installed().empty());
}

TEST_F(InstallFlowTest, CancelWithoutAFlowIsClearedByTheNextRun) {
  auto engine = MakeEngine();
  Install(*engine, {u"qwen2:7b"});
  // Accepted although nothing is running. The chosen model is already installed, so the next run
  // has nothing to send, yet it still has to clear the cancel.
  EXPECT_TRUE(engine->CancelConfigurationTask());
  TEnginePeer(*engine).SelectModels({u"qwen2:7b"});
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_FALSE(TEnginePeer(*engine).IsConfigurationCancelled());
  EXPECT_TRUE(Server.Requests().empty());
}

} // namespace
} // namespace kalvor

namespace kalvor {
namespace {

// Names holding the separators of the host's answer, or repeating another item's text: with
// every item of theirs left checked, the flow keeps each of them and pulls nothing.
TEST_F(InstallFlowTest, OddNamesLeftCheckedStayAndNothingIsPulled) {
  // The names hold a semicolon and a bar, repeat the title of a catalogue item, or differ from
  // each other only in case. A mix-up in any of these would show as a deletion, a download or a
  // changed list.
  auto engine = MakeEngine();
  Install(*engine, {u"a;b:1", u"c|d:2", u"Llama 3.2", u"x:1", u"X:1"});
  const std::u16string page = engine->GetOptsUI(9);
  // The item list starts after the first tag that ends in a quoted value; 2 is the length of that
  // mark. The items are taken as the page writes them, so the test returns exactly what a host
  // would.
  const size_t open = page.find(u"\">") + 2;
  std::u16string items = page.substr(open, page.find(u"</mslist>") - open);
  // The extra items only: the catalogue rows stand for models that are not installed.
  for (int row = 0; row < 31; ++row)
    items.erase(0, items.find(u';') + 1);
  // Catalogue items left in the choice would ask for downloads; without them any request is a
  // mistake of the matching.
  ASSERT_TRUE(engine->SetOptsValues(u"1=" + items));
  EXPECT_TRUE(engine->ConfigurePython());
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(InstalledIDs(),
            (std::vector<std::u16string>{u"a;b:1", u"c|d:2", u"Llama 3.2", u"x:1", u"X:1"}));
}

} // namespace
} // namespace kalvor
