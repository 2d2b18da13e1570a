#include "kalvor/text/ContextWindow.h"

#include "kalvor/models/LatestTag.h"
#include "kalvor/server/ServerApi.h"
#include "kalvor/server/ServerClient.h"

#include <algorithm>

namespace kalvor {

namespace {

// The chat template's own tokens around each message and around the whole request.
constexpr int64_t kTokensPerMessage = 8;
constexpr int64_t kTokensPerRequest = 32;

// The names a server may list a model under: as asked, and with the tag it implies.
std::vector<std::u16string> NamesOf(const std::u16string& AModel) {
  std::vector<std::u16string> names{AModel};
  if (AModel.find(u':') == std::u16string::npos)
    names.push_back(AModel + std::u16string(kLatestTag));
  return names;
}

} // namespace

int64_t EstimatedTokens(std::u16string_view AText) {
  // Counted in blocks of a fixed length: at -O2 the compiler turns a loop into vector code only
  // when its trip count is a multiple of the vector width, so a long text takes well under a ms.
  constexpr size_t kBlock = 64;
  const char16_t* units = AText.data();
  const size_t size = AText.size();
  int64_t other = 0;
  size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    uint16_t inBlock = 0;
    for (size_t i = 0; i < kBlock; ++i)
      inBlock += units[at + i] >= 0x80;
    other += inBlock;
  }
  for (; at < size; ++at)
    other += units[at] >= 0x80;
  const int64_t ascii = static_cast<int64_t>(size) - other;
  return (ascii + 2) / 3 + other;
}

int64_t NeededTokens(const std::vector<TChatMessage>& AMessages) {
  int64_t tokens = kTokensPerRequest;
  for (const TChatMessage& message : AMessages)
    tokens += EstimatedTokens(message.Text) + kTokensPerMessage;
  return 2 * tokens;
}

int64_t NeededTokens(std::u16string_view APrompt) {
  return 2 * (kTokensPerRequest + kTokensPerMessage + EstimatedTokens(APrompt));
}

int64_t NextPowerOfTwo(int64_t ATokens) {
  int64_t power = 1;
  while (power < ATokens && power < (int64_t(1) << 62))
    power *= 2;
  return power;
}

std::optional<int64_t> TContextWindow::ContextFor(const std::u16string& AModel, int64_t ANeeded) {
  // A server that picks the context itself is never asked, and told nothing.
  const IContextSizing* sizing = fClient.Api().Capabilities().ContextSizing;
  if (!sizing)
    return std::nullopt;
  TModelContext& context = fContexts[AModel];
  const bool askedBefore = context.RunningKnown;
  if (!askedBefore)
    LearnRunningContext(*sizing, AModel, context);
  if (ANeeded <= context.Chosen.value_or(kDefaultContextTokens))
    return context.Chosen;
  // Another client may have loaded the model larger since: using that costs no reload.
  if (askedBefore)
    LearnRunningContext(*sizing, AModel, context);
  const int64_t known = context.Chosen.value_or(kDefaultContextTokens);
  if (ANeeded <= known)
    return context.Chosen;
  const int64_t wanted =
      std::min(NextPowerOfTwo(ANeeded),
               ModelLimit(*sizing, AModel, context).value_or(kMaxUnknownContextTokens));
  if (wanted > known)
    context.Chosen = wanted;
  return context.Chosen;
}

bool TContextWindow::Paused(const std::optional<TContextClock::time_point>& AFailed) {
  return AFailed && Now() - *AFailed < kFailedQuestionPause;
}

bool TContextWindow::Ask(TServerRequest ARequest, TServerResult& AResult,
                         std::optional<TContextClock::time_point>& AFailed) {
  // Quick questions: a server that does not answer them soon just means no knowledge, and a
  // hung or dripping one must not hold every request of the host.
  ARequest.Silence = kContextQuestionTimeLimit;
  ARequest.TimeLimit = kContextQuestionTimeLimit;
  AResult = fClient.Send(std::move(ARequest), &fStop);
  if (!AResult.Failure)
    return true;
  // A cancelled question says nothing about the server; the operation ends anyway.
  if (AResult.Failure.Kind != TFailureKind::Cancelled)
    AFailed = Now();
  return false;
}

void TContextWindow::LearnRunningContext(const IContextSizing& ASizing,
                                         const std::u16string& AModel, TModelContext& AContext) {
  if (Paused(AContext.RunningFailed))
    return;
  TServerResult result;
  if (!Ask(ASizing.RunningModelsRequest(), result, AContext.RunningFailed))
    return; // asked again with a request after the pause
  AContext.RunningKnown = true;
  if (result.Status != 200)
    return;
  for (const std::u16string& name : NamesOf(AModel)) {
    const auto running = ASizing.ReadRunningContext(result.Body, name);
    // A context no model has (a broken or hostile answer) is not sent back to the server.
    if (running && *running <= kMaxRunningContextTokens &&
        *running > AContext.Chosen.value_or(kDefaultContextTokens)) {
      AContext.Chosen = *running;
      return;
    }
  }
}

std::optional<int64_t> TContextWindow::ModelLimit(const IContextSizing& ASizing,
                                                  const std::u16string& AModel,
                                                  TModelContext& AContext) {
  const auto known = fModelLimits.find(AModel);
  if (known != fModelLimits.end())
    return known->second;
  if (Paused(AContext.LimitFailed))
    return std::nullopt;
  TServerResult result;
  if (!Ask(ASizing.ModelInfoRequest(AModel), result, AContext.LimitFailed))
    return std::nullopt; // asked again after the pause
  std::optional<int64_t> limit;
  if (result.Status == 200)
    limit = ASizing.ReadModelContextLength(result.Body);
  // A server that answered is not asked again.
  fModelLimits[AModel] = limit;
  return limit;
}

} // namespace kalvor
