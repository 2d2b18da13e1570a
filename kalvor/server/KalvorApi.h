// The model server's own API under "/api": tags, generate, chat, ps, show, pull and delete.
#pragma once

#include "kalvor/server/ServerApi.h"

namespace kalvor {

class TKalvorApi final : public IServerApi, public IContextSizing, public IModelManagement {
public:
  TKalvorApi() : IServerApi({true, this, this, nullptr}) {}

  TServerRequest ListingRequest() const override;
  TFailure ReadListing(std::string_view AAnswer,
                       std::vector<std::u16string>& ANames) const override;

  TServerRequest GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                 std::u16string_view APrefix,
                                 const std::u16string& APrompt) const override;
  TServerRequest ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                             const std::vector<TChatMessage>& AMessages) const override;
  TServerRequest ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                              std::u16string_view APrefix, const std::u16string& APrompt,
                              const std::u16string& AImage) const override;
  TFailure ReadTextAnswer(bool AGenerate, std::string_view AAnswer,
                          TTextAnswer& AText) const override;
  // No retries: the server loads a model before it answers, and cuts the answer at the bound
  // rather than refusing it.

  TServerRequest RunningModelsRequest() const override;
  std::optional<int64_t> ReadRunningContext(std::string_view AAnswer,
                                            std::u16string_view AModel) const override;
  TServerRequest ModelInfoRequest(const std::u16string& AModel) const override;
  std::optional<int64_t> ReadModelContextLength(std::string_view AAnswer) const override;

  TServerRequest DeleteRequest(const std::u16string& AModel) const override;
  std::u16string PullResource() const override { return u"pull"; }
  std::string PullBody(const std::u16string& AModel) const override;
};

} // namespace kalvor
