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

constexpr char16_t kJsonContentType[] = u"application/json";
constexpr std::u16string_view kControlToken = u"<ctrl99>";

// The start of a raw answer as error text: only what can be shown is converted.
std::u16string QuotedAnswer(const std::string& AContent) {
  const size_t enough = 4 * kMaxQuotedErrorChars;
  const std::u16string text = Utf8ToUtf16(std::string_view(AContent).substr(0, enough));
  return CutText(text, AContent.size() > enough ? kMaxQuotedErrorChars - 1 : kMaxQuotedErrorChars);
}

} // namespace

void TKalvorAIEngine::PrepareRequest(const char16_t* AResource, std::string ABody) {
  TRESTRequest& request = *fRESTRequest;
  request.ClearBody();
  request.Method = TRESTMethod::Post;
  request.Resource = AResource;
  request.SetBody(std::move(ABody), kJsonContentType);
}

bool TKalvorAIEngine::ExecuteTextRequest(TTextRequestKind AKind, bool ARequireComplete,
                                         std::u16string& OutStr) {
  OutStr.clear();
  // The error-status handlers record the status while the request runs.
  ClearLastError();
  const TFailure failure = ExecuteServerRequest();
  if (failure)
    SetLastError(failure);

  const std::string& content = fRESTResponse->RawContent;
  TTextAnswer answer;
  const TFailure unread = AKind == TTextRequestKind::Generate ? ReadGenerateAnswer(content, answer)
                                                              : ReadChatAnswer(content, answer);
  if (unread) {
    SetLastError(unread);
    return false;
  }
  if (!failure && answer.Text) {
    std::optional<std::u16string> reply = ReplyWithoutReasoning(
        AKind == TTextRequestKind::Generate ? TrimControl(*answer.Text) : std::move(*answer.Text));
    if (!reply) {
      SetLastError({TFailureKind::NoReply, u"The model's answer holds only its reasoning and no "
                                           u"reply; it may have reached its length limit."});
      return false;
    }
    if (ARequireComplete && answer.DoneReason == u"length") {
      SetLastError({TFailureKind::CutOff, u"The translation was cut off by the model's length "
                                          u"limit; the text may be too long for the model."});
      return false;
    }
    OutStr = std::move(*reply);
  }
  if (OutStr.empty()) {
    const std::u16string error = TrimControl(ReplaceAll(answer.Error, kControlToken, u""));
    // The server's own words first, then the failure or error status recorded during execution,
    // then the answer itself.
    if (!error.empty())
      SetLastError({TFailureKind::ServerError, CutText(error, kMaxQuotedErrorChars)});
    else if (LastError().empty() && !content.empty())
      SetLastError({TFailureKind::BadAnswer, QuotedAnswer(content)});
    else if (LastError().empty())
      SetLastError({TFailureKind::BadAnswer, u"The server sent an empty answer."});
  }
  return !OutStr.empty() && LastError().empty();
}

bool TKalvorAIEngine::GenerateText(const std::u16string& S, const std::u16string& Params,
                                   std::u16string& OutStr) {
  fExecCancelled = false;
  const auto params = ParamList(Params);
  const std::u16string model = ResolveModel(ParamStr(*params, u"Model", kFallbackTextModel));
  const std::u16string prefix = InstructionPrefix(*params);
  TSampling sampling = SamplingFromParams(*params);
  ServerAddress(); // the context questions go to the configured server as well
  sampling.ContextTokens =
      fContextWindow.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  PrepareRequest(u"generate", GenerateRequestBody(model, sampling, prefix, S));
  return ExecuteTextRequest(TTextRequestKind::Generate, false, OutStr);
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
  ServerAddress(); // the context questions go to the configured server as well
  ASampling.ContextTokens = fContextWindow.ContextFor(AModel, NeededTokens(AMessages));
  PrepareRequest(u"chat", ChatRequestBody(AModel, ASampling, AMessages));
  return ExecuteTextRequest(TTextRequestKind::Chat, ARequireComplete, OutStr);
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
  ServerAddress(); // the context questions go to the configured server as well
  // An image request for a running model keeps its context too, or the server reloads it.
  sampling.ContextTokens =
      fContextWindow.ContextFor(model, NeededTokens(S) + 2 * EstimatedTokens(prefix));
  PrepareRequest(u"chat", ImageRequestBody(model, sampling, prefix, S, Img));
  return ExecuteTextRequest(TTextRequestKind::Chat, false, OutStr);
}

} // namespace kalvor
