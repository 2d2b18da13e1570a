// Text generation: one prompt, the multi-message complex action and the image request. Each
// builds one request through the server API, sends it and reads the reply or why there is none.
#include "engine/EngineFailureKinds.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/models/ModelTables.h"
#include "kalvor/text/ContextWindow.h"
#include "kalvor/text/ReasoningBlocks.h"
#include "kalvor/text/TextService.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "net/AnswerLimits.h"
#include "platform/Utf16.h"
#include "json/TextAnswer.h"

namespace kalvor {

namespace {

constexpr std::u16string_view kControlToken = u"<ctrl99>";

// The start of a raw answer as error text: only what can be shown is converted.
std::u16string QuotedAnswer(const std::string& AContent) {
  const size_t enough = 4 * kMaxQuotedErrorChars;
  const std::u16string text = Utf8ToUtf16(std::string_view(AContent).substr(0, enough));
  return CutText(text, AContent.size() > enough ? kMaxQuotedErrorChars - 1 : kMaxQuotedErrorChars);
}

// The reply in an answer, or why there is none: the server's own words first, then the failure
// or error status of the request, then the answer itself.
TFailure ReadReply(const IServerApi& AApi, const TServerResult& AResult, bool AGenerate,
                   bool ARequireComplete, std::u16string& OutStr) {
  OutStr.clear();
  if (AResult.Failure.Kind == TFailureKind::KeyRefused)
    return AResult.Failure;
  TTextAnswer answer;
  if (TFailure unread = AApi.ReadTextAnswer(AGenerate, AResult.Body, answer))
    return unread;
  if (!AResult.Failure && answer.Text) {
    std::optional<std::u16string> reply =
        ReplyWithoutReasoning(AGenerate ? TrimControl(*answer.Text) : std::move(*answer.Text));
    if (!reply)
      return {TEngineFailureKind::NoReply,
              u"The model's answer holds only its reasoning and no reply; "
              u"it may have reached its length limit."};
    // A translation carries a bound on its length that no sound translation reaches.
    if (ARequireComplete && answer.DoneReason == u"length")
      return {TEngineFailureKind::CutOff,
              u"The model did not stop: its answer was cut off at the length limit of a "
              u"translation of this text, which no sound translation reaches."};
    OutStr = std::move(*reply);
    // An error status fails the request even with a text, which the caller still gets.
    if (!OutStr.empty())
      return AResult.StatusMessage.empty()
                 ? TFailure()
                 : TFailure{TFailureKind::HTTPStatus, AResult.StatusMessage};
  }
  const std::u16string error = TrimControl(ReplaceAll(answer.Error, kControlToken, u""));
  if (!error.empty())
    return {TFailureKind::ServerError, CutText(error, kMaxQuotedErrorChars)};
  if (AResult.Failure)
    return AResult.Failure;
  if (!AResult.StatusMessage.empty())
    return {TFailureKind::HTTPStatus, AResult.StatusMessage};
  if (!AResult.Body.empty())
    return {TFailureKind::BadAnswer, QuotedAnswer(AResult.Body)};
  return {TFailureKind::BadAnswer, u"The server sent an empty answer."};
}

} // namespace

TServerResult TTextService::Exchange(TServerRequest ARequest) {
  const IAnswerRetries* retries = fClient.Api().Capabilities().Retries;
  if (!retries)
    return fClient.Send(std::move(ARequest), &fStop);
  // A server that is still loading the model is asked again, for a bounded time.
  const auto giveUp = std::chrono::steady_clock::now() + fLoadingWait;
  const auto pause = std::min<std::chrono::milliseconds>(kLoadingRetryPause, fLoadingWait / 4);
  for (;;) {
    TServerResult result = fClient.Send(ARequest, &fStop);
    if (!retries->IsStillLoading(result) || std::chrono::steady_clock::now() + pause >= giveUp)
      return result;
    if (!fClient.Wait(pause, fStop)) {
      result = {};
      result.Failure = {TFailureKind::Cancelled, u"The request was cancelled."};
      return result;
    }
  }
}

TFailure TTextService::Send(TServerRequest ARequest, bool AGenerate, bool ARequireComplete,
                            std::u16string& OutStr) {
  OutStr.clear();
  return ReadReply(fClient.Api(), Exchange(std::move(ARequest)), AGenerate, ARequireComplete,
                   OutStr);
}

TSampling TTextService::WithKeepAlive(TSampling ASampling) {
  ASampling.KeepAlive = fClient.KeepAlive().Value;
  return ASampling;
}

TFailure TTextService::Generate(const std::u16string& S, const std::u16string& AParams,
                                std::u16string& OutStr) {
  const auto params = ParamList(AParams);
  const std::u16string model = fCatalogue.Resolve(ParamStr(*params, u"Model", kFallbackTextModel));
  const std::u16string prefix = InstructionPrefix(*params);
  TSampling sampling = WithKeepAlive(SamplingFromParams(*params));
  sampling.ContextTokens =
      fContext.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  return Send(fClient.Api().GenerateRequest(model, sampling, prefix, S), true, false, OutStr);
}

void TTextService::StartAction(const std::u16string& AParams) {
  try {
    fAction = TComplexAction::FromParams(AParams);
  } catch (...) {
    fAction = TComplexAction();
    fAction.Incomplete = true;
    throw;
  }
}

void TTextService::AddToAction(const std::u16string& S, bool AIsSystem) {
  try {
    fAction.Add(S, AIsSystem);
  } catch (...) {
    fAction.Incomplete = true;
    throw;
  }
}

TFailure TTextService::ExecuteAction(bool ARequireComplete, std::u16string& OutStr) {
  if (fAction.Incomplete) {
    OutStr.clear();
    return {TFailureKind::OutOfMemory, u"A message of this action could not be stored for lack "
                                       u"of memory; start the action again."};
  }
  return SendChat(fCatalogue.Resolve(fAction.RequestedModel), fAction.Sampling, fAction.Messages,
                  ARequireComplete, OutStr);
}

TFailure TTextService::SendChat(const std::u16string& AModel, TSampling ASampling,
                                const std::vector<TChatMessage>& AMessages, bool ARequireComplete,
                                std::u16string& OutStr) {
  ASampling = WithKeepAlive(std::move(ASampling));
  ASampling.ContextTokens = fContext.ContextFor(AModel, NeededTokens(AMessages));
  // The context the request asks for is the most the model can write anyway.
  if (ASampling.AnswerTokens && ASampling.ContextTokens)
    ASampling.AnswerTokens = std::min(*ASampling.AnswerTokens, *ASampling.ContextTokens);
  OutStr.clear();
  const IServerApi& api = fClient.Api();
  TServerResult result = Exchange(api.ChatRequest(AModel, ASampling, AMessages));
  const IAnswerRetries* retries = api.Capabilities().Retries;
  if (ASampling.AnswerTokens && retries && retries->RefusesAnswerBound(result)) {
    ASampling.AnswerTokens.reset();
    result = Exchange(api.ChatRequest(AModel, ASampling, AMessages));
  }
  return ReadReply(api, result, false, ARequireComplete, OutStr);
}

TFailure TTextService::GenerateFromImage(const std::u16string& S, const std::u16string& AParams,
                                         const std::u16string& AImage, std::u16string& OutStr) {
  const auto params = ParamList(AParams);
  const std::u16string model =
      fCatalogue.ResolveVision(ParamStr(*params, u"Model", kFallbackVisionModel));
  const std::u16string prefix = InstructionPrefix(*params);
  TSampling sampling = WithKeepAlive(SamplingFromParams(*params));
  // An image request for a running model keeps its context too, or the server reloads it.
  sampling.ContextTokens =
      fContext.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  return Send(fClient.Api().ImageRequest(model, sampling, prefix, S, AImage), false, false, OutStr);
}

} // namespace kalvor
