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

  // APrepare runs before each call, with no failures planned.
  void RunWithFailures(
      const std::string& AModels, const TCall& ACall,
      const std::function<void()>& APrepare = [] {}) {
    Server.Reset(AModels);
    APrepare();
    std::u16string expected;
    ASSERT_EQ(ACall(expected), -1) << "without failures the call works";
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
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out, expected);
        break;
      }
      ++failures;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out, u"");
      EXPECT_NE(Text(Library.GetLastEngineError()), u"");
      std::u16string again;
      APrepare();
      ASSERT_EQ(ACall(again), -1) << "the call after a failure works: "
                                  << testing::PrintToString(Text(Library.GetLastEngineError()));
      EXPECT_EQ(again, expected);
      ASSERT_LT(n, 100000) << "the call never ran without a failure";
    }
    RecordProperty("failed_allocations", std::to_string(failures));
    EXPECT_GT(failures, 0);
  }
};

TPluginLibrary AllocationFailureTest::Library;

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

} // namespace
} // namespace kalvor
