// Every allocation on the paths that send a request and read the answer may fail: the library is
// driven through its exports with the Nth allocation of the call failing, for N = 1, 2, ... until
// the call no longer meets a failure. Each failing call must end as a clean failure with an error
// text, and the call after it must work again (as curl's torture tests do it).
#include "PluginLibrary.h"

#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

namespace {

// Counted only on the thread that armed the failure, so the test's own helpers and other
// threads are left alone.
thread_local long tFailAt = 0; // 0: no failure planned
thread_local long tAllocations = 0;
thread_local bool tFailed = false;
thread_local bool tInsideExport = false; // only the library's allocations count

void* Allocate(std::size_t ASize) {
  if (tInsideExport && tFailAt > 0 && ++tAllocations == tFailAt) {
    tFailed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(ASize ? ASize : 1))
    return p;
  throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t ASize) {
  return Allocate(ASize);
}
void* operator new[](std::size_t ASize) {
  return Allocate(ASize);
}
void* operator new(std::size_t ASize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(ASize);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t ASize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(ASize);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* APointer) noexcept {
  std::free(APointer);
}
void operator delete[](void* APointer) noexcept {
  std::free(APointer);
}
void operator delete(void* APointer, std::size_t) noexcept {
  std::free(APointer);
}
void operator delete[](void* APointer, std::size_t) noexcept {
  std::free(APointer);
}

namespace kalvor {
namespace {

// Runs one export call with the planned failure in force.
template <class F> auto Export(F&& ACall) {
  tInsideExport = true;
  const auto result = ACall();
  tInsideExport = false;
  return result;
}

std::u16string Text(const char16_t* AText) {
  return AText ? std::u16string(AText) : std::u16string();
}

class AllocationFailureTest : public ::testing::Test {
protected:
  static TPluginLibrary Library;
  test::TTestServer Server;

  // Truly unloaded by Unload, so a reload starts from a fresh engine.
  static void SetUpTestSuite() {
    ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
  }
  static void TearDownTestSuite() { Library.Unload(); }

  // ACall returns the export's truth value and its output text.
  using TCall = std::function<int32_t(std::u16string& AOut)>;

  // APrepare runs before each call, with no failures planned (after the server's reset, so it
  // may script the answers). AResult is what the call gives without failures: -1, or 0 for an
  // answer that is itself a failure, whose error text must then come back each time too. With
  // AGoesOn the call may go on after a failed step (the install flow after a deletion) and still
  // succeed, keeping the first item of the expected output.
  void RunWithFailures(
      const std::string& AModels, const TCall& ACall, const std::function<void()>& APrepare = [] {},
      int32_t AResult = -1, bool AGoesOn = false) {
    Server.Reset(AModels);
    APrepare();
    std::u16string expected;
    ASSERT_EQ(ACall(expected), AResult) << "without failures the call gives its result";
    const std::u16string expectedError = AResult == -1 ? u"" : Text(Library.GetLastEngineError());
    long failures = 0;
    for (long n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      Server.Reset(AModels);
      APrepare();
      std::u16string out;
      tAllocations = 0;
      tFailed = false;
      tFailAt = n;
      const int32_t result = ACall(out);
      tFailAt = 0;
      if (!tFailed) {
        // Every allocation of the call got through: it must have worked.
        EXPECT_EQ(result, AResult);
        EXPECT_EQ(out, expected);
        if (AResult != -1) {
          EXPECT_EQ(Text(Library.GetLastEngineError()), expectedError);
        }
        break;
      }
      ++failures;
      if (AGoesOn && result == -1) {
        // A step failed and the call went on; what the caller kept must still be there.
        EXPECT_NE(out.find(expected.substr(0, expected.find(u','))), std::u16string::npos);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, u"");
        EXPECT_NE(Text(Library.GetLastEngineError()), u"");
      }
      std::u16string again;
      Server.Reset(AModels);
      APrepare();
      ASSERT_EQ(ACall(again), AResult)
          << "the call after a failure works: "
          << testing::PrintToString(Text(Library.GetLastEngineError()));
      EXPECT_EQ(again, expected);
      if (AResult != -1) {
        EXPECT_EQ(Text(Library.GetLastEngineError()), expectedError);
      }
      ASSERT_LT(n, 100000) << "the call never ran without a failure";
    }
    RecordProperty("failed_allocations", std::to_string(failures));
    EXPECT_GT(failures, 0);
  }

  // One call of GenerateText or TranslateText, with its output text.
  static int32_t Generate(const char16_t* APrompt, std::u16string& AOut) {
    const char16_t* out = nullptr;
    const int32_t result = Export([&] { return Library.GenerateText(APrompt, u"", &out); });
    AOut = Text(out);
    return result;
  }

  static int32_t Translate(const std::u16string& AText, std::u16string& AOut) {
    const char16_t* out = nullptr;
    const int32_t result =
        Export([&] { return Library.TranslateText(AText.c_str(), u"EN", u"DE", u"", &out); });
    AOut = Text(out);
    return result;
  }
};

TPluginLibrary AllocationFailureTest::Library;

// The table of result strings is made at load: the first string a fresh library hands out needs
// no allocation outside an export's guard, where a failure would leave the export as an
// exception.
TEST_F(AllocationFailureTest, TheFirstStringOfAFreshLibraryNeedsNoAllocationOutsideTheGuard) {
  Library.Unload();
  ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
  tAllocations = 0;
  tFailed = false;
  tFailAt = 1;
  const std::u16string name = Text(Export([] { return Library.GetEngineProviderName(); }));
  tFailAt = 0;
  EXPECT_FALSE(tFailed);
  EXPECT_EQ(name, u"Kalvor");
}

TEST_F(AllocationFailureTest, GenerateText) {
  RunWithFailures(R"(["llama3.2:latest"])", [](std::u16string& AOut) {
    const char16_t* out = nullptr;
    const int32_t result =
        Export([&] { return Library.GenerateText(u"Hello there", u"Temperature=0.5", &out); });
    AOut = Text(out);
    return result;
  });
}

TEST_F(AllocationFailureTest, ComplexAction) {
  RunWithFailures(R"(["llama3.2:latest"])", [](std::u16string& AOut) {
    const char16_t* out = nullptr;
    // These always answer true; a message they could not store fails the execution.
    Export([] { return Library.StartComplexAction(u"Model=llama3.2"); });
    Export([] { return Library.AddSystemInput(u"Be brief.", u""); });
    Export([] { return Library.AddInput(u"Hi", u""); });
    const int32_t result = Export([&] { return Library.ExecComplexAction(&out); });
    AOut = Text(out);
    return result;
  });
}

TEST_F(AllocationFailureTest, Translation) {
  RunWithFailures(R"(["llama3.2:latest"])", [](std::u16string& AOut) {
    const char16_t* out = nullptr;
    const int32_t result = Export([&] {
      return Library.TranslateText(u"Guten Tag", u"DE", u"EN", u"IgnoreTags=b\rGlosarryDict=a=b",
                                   &out);
    });
    AOut = Text(out);
    return result;
  });
}

TEST_F(AllocationFailureTest, ListingTheModels) {
  RunWithFailures(R"(["llama3.2:latest", "qwen2:7b", "mistral:latest"])",
                  [](std::u16string& AOut) {
                    const int32_t result = Export([] { return Library.CheckConnection(); });
                    AOut = result ? Text(Library.GetSupportedModelNames()) : u"";
                    // A failed listing leaves the list as it was: empty here.
                    EXPECT_EQ(Text(Library.GetSupportedModelNames()), result ? AOut : u"");
                    return result;
                  },
                  [] {
                    // A library loaded afresh has not listed the server yet.
                    Library.Unload();
                    ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
                  });
}

TEST_F(AllocationFailureTest, ErrorAnswers) {
  const auto call = [](std::u16string& AOut) { return Generate(u"Hi", AOut); };
  for (const char* step :
       {R"([{"path":"/api/generate","status":500,"body":"{\"error\":\"model crashed\"}"}])",
        R"([{"path":"/api/generate","status":404,"body":"{\"error\":\"model not found\"}"}])",
        R"([{"path":"/api/generate","status":400,"body":"not json at all"}])"}) {
    SCOPED_TRACE(step);
    RunWithFailures(R"(["llama3.2:latest"])", call, [this, step] { Server.Script(step); }, 0);
  }
}

TEST_F(AllocationFailureTest, ReasoningAnswers) {
  RunWithFailures(
      R"(["llama3.2:latest"])", [](std::u16string& AOut) { return Generate(u"Hi", AOut); },
      [this] {
        Server.Script(
            R"([{"path":"/api/generate","body":)"
            R"("{\"response\":\"<think>first</think>\\n<THINK a=1>again</THINK>Hallo\"}"}])");
      });
}

TEST_F(AllocationFailureTest, ContextQuestions) {
  // A long text asks what runs (ps) and what the model takes (show) before it is sent.
  const std::u16string text(20000, u'a');
  RunWithFailures(R"(["llama3.2:latest"])",
                  [&text](std::u16string& AOut) { return Translate(text, AOut); });
}

TEST_F(AllocationFailureTest, OptionsPage) {
  RunWithFailures(R"(["llama3.2:latest", "odd;name:1", "qwen2:7b"])",
                  [](std::u16string& AOut) {
                    AOut = Text(Export([] { return Library.GetOptsUI(9); }));
                    return AOut.empty() ? 0 : -1;
                  },
                  [] { ASSERT_EQ(Library.CheckConnection(), -1); });
}

TEST_F(AllocationFailureTest, InstallFlow) {
  RunWithFailures(
      R"(["llama3.2:latest", "qwen2:7b"])",
      [](std::u16string& AOut) {
        // Keep the first item, drop the rest, add one more model to pull. A choice that could
        // not be read must not reach the install flow, and the flow must refuse it anyway.
        const int32_t chosen = Export([] { return Library.SetOptsValues(u"1=Llama 3.2;Phi-3"); });
        const int32_t result = Export([] { return Library.ConfigurePython(); });
        if (!chosen) {
          EXPECT_EQ(result, 0);
        }
        AOut = result ? Text(Library.GetSupportedModelIDs()) : u"";
        return result;
      },
      [this] {
        // A library loaded afresh lists the server as reset, whatever a failed flow changed.
        Library.Unload();
        ASSERT_TRUE(Library.Load(KALVOR_LIBRARY_PATH, false)) << Library.Error();
        Server.Script(R"([{"path":"/api/pull","chunks":[{"data":"{\"status\":\"pulling\"}\n"},)"
                      R"({"data":"{\"status\":\"success\"}\n"}]}])");
        ASSERT_EQ(Library.CheckConnection(), -1);
        ASSERT_NE(Library.GetOptsUI(9), nullptr);
      },
      -1, true);
}

} // namespace
} // namespace kalvor
