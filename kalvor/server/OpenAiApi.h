// The OpenAI-compatible chat API under "/v1", which other local model servers, engines for many
// users and the gateways in front of them speak: the model list and chat completions. It has no
// model downloads, no context sizing and no server process of its own to look for.
#pragma once

#include "kalvor/server/ServerApi.h"

namespace kalvor {

class TOpenAiApi final : public IServerApi, public IAnswerRetries {
public:
  TOpenAiApi() : IServerApi({false, nullptr, nullptr, this}) {}

  TServerRequest ListingRequest() const override;
  TFailure ReadListing(std::string_view AAnswer,
                       std::vector<std::u16string>& ANames) const override;

  // A prompt goes as one user message, its prefix in front of it.
  TServerRequest GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                 std::u16string_view APrefix,
                                 const std::u16string& APrompt) const override;
  TServerRequest ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                             const std::vector<TChatMessage>& AMessages) const override;
  // The image as a data address in the message's content parts.
  TServerRequest ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                              std::u16string_view APrefix, const std::u16string& APrompt,
                              const std::u16string& AImage) const override;
  TFailure ReadTextAnswer(bool AGenerate, std::string_view AAnswer,
                          TTextAnswer& AText) const override;
  bool IsStillLoading(const TServerResult& AResult) const override;
  bool RefusesAnswerBound(const TServerResult& AResult) const override;
};

} // namespace kalvor
