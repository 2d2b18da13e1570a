// Text generation: one prompt (generate endpoint), the multi-message complex action and the image
// request (chat endpoint). Each builds one JSON body, sends it on the engine's request and reads
// the answer; a failure becomes the engine's error text in one place.
#include "AnswerText.h"
#include "KalvorAIEngine.h"
#include "ModelTables.h"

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
  TTextAnswer answer;
  if (TFailure unread = AApi.ReadTextAnswer(AGenerate, AResult.Body, answer))
    return unread;
  if (!AResult.Failure && answer.Text) {
    std::optional<std::u16string> reply =
        ReplyWithoutReasoning(AGenerate ? TrimControl(*answer.Text) : std::move(*answer.Text));
    if (!reply)
      return {TFailureKind::NoReply, u"The model's answer holds only its reasoning and no reply; "
                                     u"it may have reached its length limit."};
    if (ARequireComplete && answer.DoneReason == u"length")
      return {TFailureKind::CutOff, u"The translation was cut off by the model's length limit; "
                                    u"the text may be too long for the model."};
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

bool TKalvorAIEngine::SendTextRequest(TServerRequest ARequest, bool AGenerate,
                                      bool ARequireComplete, std::u16string& OutStr) {
  OutStr.clear();
  const TServerResult result = fClient.Send(std::move(ARequest), &fExecCancelled);
  const TFailure failure = ReadReply(*fApi, result, AGenerate, ARequireComplete, OutStr);
  SetLastError(failure);
  return !failure;
}

bool TKalvorAIEngine::GenerateText(const std::u16string& S, const std::u16string& Params,
                                   std::u16string& OutStr) {
  fExecCancelled = false;
  const auto params = ParamList(Params);
  const std::u16string model = ResolveModel(ParamStr(*params, u"Model", kFallbackTextModel));
  const std::u16string prefix = InstructionPrefix(*params);
  TSampling sampling = SamplingFromParams(*params);
  sampling.ContextTokens =
      fContextWindow.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  return SendTextRequest(fApi->GenerateRequest(model, sampling, prefix, S), true, false, OutStr);
}

void TKalvorAIEngine::StartComplexAction(const std::u16string& Params) {
  try {
    fAction = TComplexAction::FromParams(Params);
  } catch (...) {
    fAction = TComplexAction();
    fAction.Incomplete = true;
    throw;
  }
}

void TKalvorAIEngine::AddToAction(const std::u16string& S, bool AIsSystem) {
  try {
    fAction.Add(S, AIsSystem);
  } catch (...) {
    fAction.Incomplete = true;
    throw;
  }
}

bool TKalvorAIEngine::ExecComplexAction(std::u16string& OutStr) {
  return ExecuteAction(false, OutStr);
}

bool TKalvorAIEngine::ExecuteAction(bool ARequireComplete, std::u16string& OutStr) {
  fExecCancelled = false;
  if (fAction.Incomplete) {
    OutStr.clear();
    SetLastError({TFailureKind::OutOfMemory, u"A message of this action could not be stored for "
                                             u"lack of memory; start the action again."});
    return false;
  }
  return SendChat(ResolveModel(fAction.RequestedModel), fAction.Sampling, fAction.Messages,
                  ARequireComplete, OutStr);
}

bool TKalvorAIEngine::SendChat(const std::u16string& AModel, TSampling ASampling,
                               const std::vector<TChatMessage>& AMessages, bool ARequireComplete,
                               std::u16string& OutStr) {
  ASampling.ContextTokens = fContextWindow.ContextFor(AModel, NeededTokens(AMessages));
  return SendTextRequest(fApi->ChatRequest(AModel, ASampling, AMessages), false, ARequireComplete,
                         OutStr);
}

void TKalvorAIEngine::AddInput(const std::u16string& S, const std::u16string&) {
  AddToAction(S, false);
}

void TKalvorAIEngine::AddSystemInput(const std::u16string& S, const std::u16string&) {
  AddToAction(S, true);
}

bool TKalvorAIEngine::GenerateTextFromImage(const std::u16string& S, const std::u16string& Params,
                                            const std::u16string& Img, std::u16string& OutStr) {
  fExecCancelled = false;
  const auto params = ParamList(Params);
  const std::u16string model =
      ResolveVisionModel(ParamStr(*params, u"Model", kFallbackVisionModel));
  const std::u16string prefix = InstructionPrefix(*params);
  TSampling sampling = SamplingFromParams(*params);
  // An image request for a running model keeps its context too, or the server reloads it.
  sampling.ContextTokens =
      fContextWindow.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  return SendTextRequest(fApi->ImageRequest(model, sampling, prefix, S, Img), false, false, OutStr);
}

} // namespace kalvor
