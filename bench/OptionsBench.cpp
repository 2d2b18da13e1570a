// The options page and the model resolution of an engine whose list holds very many installed
// models: the page drawn in full, and a request's model chosen, each the first time after the
// list changed and then again.
#include "Bench.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/models/DisplayNames.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kalvor::bench {

namespace {

// Nothing is sent: drawing the page and resolving a model only read the list.
constexpr char16_t kUnusedServer[] = u"http://127.0.0.1:1/api";

std::vector<double> Timed(const std::function<void()>& AWork, size_t ARuns) {
  std::vector<double> runs;
  for (size_t i = 0; i < ARuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    AWork();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return runs;
}

// AModels distinct installed models named as a listing names them, a few catalogue models among
// them so that the page's rows find installed forms.
void Fill(TKalvorAIEngine& AEngine, size_t AModels) {
  std::vector<std::u16string> ids;
  ids.reserve(AModels);
  for (size_t i = 0; i < AModels; ++i)
    ids.push_back((i % 1000 == 0 ? u"llama3.2:" : u"model-") + Utf8ToUtf16(std::to_string(i)) +
                  u":7b");
  TEnginePeer(AEngine).SetInstalledModels(NamedModels(std::move(ids)));
}

} // namespace

bool MeasureOptionsPage(size_t AModels, size_t ARuns, TOptionsPageResult& AResult,
                        std::string& AError) {
  TKalvorAIEngine engine(TKalvorEngineSettings{kUnusedServer, u"kalvor"});
  Fill(engine, AModels);
  size_t bytes = 0;
  AResult.Models = AModels;
  AResult.Seconds = FiguresOf(Timed([&] { bytes = engine.GetOptsUI(9).size(); }, ARuns));
  AResult.PageUnits = bytes;
  if (bytes < AModels) {
    AError = "the page is too short for its models";
    return false;
  }
  return true;
}

bool MeasureResolution(size_t AModels, size_t ARuns, TResolutionResult& AResult,
                       std::string& AError) {
  TKalvorAIEngine engine(TKalvorEngineSettings{kUnusedServer, u"kalvor"});
  Fill(engine, AModels);
  AResult.Models = AModels;
  // A request that no rule before the last matches: every rule is asked.
  std::u16string model;
  AResult.Seconds =
      FiguresOf(Timed([&] { model = engine.ResolveModel(u"unlisted-model:1b"); }, ARuns));
  if (model.empty()) {
    AError = "no model resolved";
    return false;
  }
  return true;
}

} // namespace kalvor::bench
