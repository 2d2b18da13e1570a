#include "kalvor/server/OpenAiApi.h"
#include "kalvor/server/StreamedBody.h"

#include "platform/AsciiCase.h"
#include "json/CompletionAnswer.h"

namespace kalvor {

namespace {

// Every request but the listing goes to one resource.
template <class TBody> TServerRequest Completion(TBody ABody) {
  return PostRequest(u"chat/completions", std::move(ABody));
}

} // namespace

TServerRequest TOpenAiApi::ListingRequest() const {
  TServerRequest request;
  request.Resource = u"models";
  return request;
}

TFailure TOpenAiApi::ReadListing(std::string_view AAnswer,
                                 std::vector<std::u16string>& ANames) const {
  return ReadModelListAnswer(AAnswer, ANames);
}

TServerRequest TOpenAiApi::GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                           std::u16string_view APrefix,
                                           const std::u16string& APrompt) const {
  return Completion(CompletionPromptBody(AModel, ASampling, APrefix, APrompt));
}

TServerRequest TOpenAiApi::ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                                       const std::vector<TChatMessage>& AMessages) const {
  return Completion(CompletionChatBody(AModel, ASampling, AMessages));
}

TServerRequest TOpenAiApi::ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                                        std::u16string_view APrefix, const std::u16string& APrompt,
                                        const std::u16string& AImage) const {
  return Completion(CompletionImageBody(AModel, ASampling, APrefix, APrompt, AImage));
}

TFailure TOpenAiApi::ReadTextAnswer(bool, std::string_view AAnswer, TTextAnswer& AText) const {
  return ReadCompletionAnswer(AAnswer, AText);
}

namespace {

// The error text of an answer of status AStatus in lower case; empty for another status.
std::u16string LowerErrorText(const TServerResult& AResult, int32_t AStatus) {
  if (AResult.Status != AStatus)
    return {};
  TTextAnswer answer;
  if (ReadCompletionAnswer(AResult.Body, answer))
    return {};
  return AsciiLowerText(answer.Error);
}

} // namespace

bool TOpenAiApi::IsStillLoading(const TServerResult& AResult) const {
  // Servers of this API answer 503 while they load the model, saying so in the error text.
  return LowerErrorText(AResult, 503).find(u"loading") != std::u16string::npos;
}

bool TOpenAiApi::RefusesAnswerBound(const TServerResult& AResult) const {
  // Some servers check the prompt plus "max_tokens" against the model's context and answer 400,
  // saying so ("maximum context length is 4096 tokens", "exceeds the available context size").
  const std::u16string error = LowerErrorText(AResult, 400);
  return error.find(u"context") != std::u16string::npos ||
         error.find(u"max_tokens") != std::u16string::npos;
}

} // namespace kalvor
