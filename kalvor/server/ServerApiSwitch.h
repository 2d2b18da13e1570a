// The server API the engine's parts talk through: the server's own or the OpenAI-compatible one,
// whichever the client's settings name. The choice is read with the server address, on the
// first request, so nothing is read while the library loads.
#pragma once

#include "kalvor/server/KalvorApi.h"
#include "kalvor/server/OpenAiApi.h"
#include "kalvor/server/ServerClient.h"

namespace kalvor {

// Picks one of two API objects it owns for each call and forwards the call to it unchanged.
// Nothing is remembered between calls: the choice lives in the client and is looked up again every
// time. An answer has to be read by the API that built its request, so the client's choice must
// stay the same between the two calls.
class TServerApiSwitch final : public IServerApi {
public:
  // AClient MUST outlive the switch; host thread only (the first call reads the settings).
  explicit TServerApiSwitch(TServerClient& AClient) : fClient(AClient) {}

  TServerRequest ListingRequest() const override { return Chosen().ListingRequest(); }
  TFailure ReadListing(std::string_view AAnswer,
                       std::vector<std::u16string>& ANames) const override {
    return Chosen().ReadListing(AAnswer, ANames);
  }
  // On the OpenAI-compatible side the prefix and the prompt are joined into the content of one
  // user message.
  TServerRequest GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                 std::u16string_view APrefix,
                                 const std::u16string& APrompt) const override {
    return Chosen().GenerateRequest(AModel, ASampling, APrefix, APrompt);
  }
  // Message texts of kBorrowedTextUnits or more are borrowed by the body, so AMessages must stay
  // alive and unchanged until the request has been sent.
  TServerRequest ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                             const std::vector<TChatMessage>& AMessages) const override {
    return Chosen().ChatRequest(AModel, ASampling, AMessages);
  }
  // TOpenAiApi puts "data:image/png;base64," in front of AImage unless it already starts with
  // "data:".
  TServerRequest ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                              std::u16string_view APrefix, const std::u16string& APrompt,
                              const std::u16string& AImage) const override {
    return Chosen().ImageRequest(AModel, ASampling, APrefix, APrompt, AImage);
  }
  // TOpenAiApi ignores AGenerate, since its prompt, chat and image requests all go to
  // "chat/completions" and are answered in one form.
  TFailure ReadTextAnswer(bool AGenerate, std::string_view AAnswer,
                          TTextAnswer& AText) const override {
    return Chosen().ReadTextAnswer(AGenerate, AAnswer, AText);
  }
  bool IsStillLoading(const TServerResult& AResult) const override {
    return Chosen().IsStillLoading(AResult);
  }
  bool MayAnswerLoading() const override { return Chosen().MayAnswerLoading(); }
  // With TOpenAiApi this takes status 400 and an error text that contains "context" or
  // "max_tokens" in any letter case.
  bool RefusesAnswerBound(const TServerResult& AResult) const override {
    return Chosen().RefusesAnswerBound(AResult);
  }
  bool HasServerProcess() const override { return Chosen().HasServerProcess(); }
  bool SizesContext() const override { return Chosen().SizesContext(); }
  TServerRequest RunningModelsRequest() const override { return Chosen().RunningModelsRequest(); }
  std::optional<int64_t> ReadRunningContext(std::string_view AAnswer,
                                            std::u16string_view AModel) const override {
    return Chosen().ReadRunningContext(AAnswer, AModel);
  }
  TServerRequest ModelInfoRequest(const std::u16string& AModel) const override {
    return Chosen().ModelInfoRequest(AModel);
  }
  std::optional<int64_t> ReadModelContextLength(std::string_view AAnswer) const override {
    return Chosen().ReadModelContextLength(AAnswer);
  }
  bool ManagesModels() const override { return Chosen().ManagesModels(); }
  TServerRequest DeleteRequest(const std::u16string& AModel) const override {
    return Chosen().DeleteRequest(AModel);
  }
  std::u16string PullResource() const override { return Chosen().PullResource(); }
  std::string PullBody(const std::u16string& AModel) const override {
    return Chosen().PullBody(AModel);
  }

private:
  // Every kind but OpenAi falls to fKalvor. The reference points at a member, so it stays valid as
  // long as the switch.
  const IServerApi& Chosen() const {
    if (fClient.Api().Kind == TServerApiKind::OpenAi)
      return fOpenAi;
    return fKalvor;
  }

  TServerClient& fClient;
  TKalvorApi fKalvor;
  TOpenAiApi fOpenAi;
};

} // namespace kalvor
