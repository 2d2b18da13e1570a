/*
 * Maps each operation to a resource name and a body, and each answer to its reader. Nothing is
 * sent here and no state is kept: the methods only build requests or parse text, leaving the
 * sending to the caller.
 */
#include "kalvor/server/KalvorApi.h"
#include "kalvor/server/StreamedBody.h"

#include "json/ModelInfo.h"
#include "json/ModelNameBody.h"
#include "json/TagsAnswer.h"

namespace kalvor {

// Only the resource is set; the method and the body keep the defaults of TServerRequest, unlike
// the requests built by PostRequest.
TServerRequest TKalvorApi::ListingRequest() const {
  TServerRequest request;
  request.Resource = u"tags";
  return request;
}

TFailure TKalvorApi::ReadListing(std::string_view AAnswer,
                                 std::vector<std::u16string>& ANames) const {
  return ReadTagsAnswer(AAnswer, ANames);
}

TServerRequest TKalvorApi::GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                           std::u16string_view APrefix,
                                           const std::u16string& APrompt) const {
  return PostRequest(u"generate", GenerateRequestBody(AModel, ASampling, APrefix, APrompt));
}

TServerRequest TKalvorApi::ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                                       const std::vector<TChatMessage>& AMessages) const {
  return PostRequest(u"chat", ChatRequestBody(AModel, ASampling, AMessages));
}

// Images go to the chat resource even though they come with a prefix and a prompt as in
// GenerateRequest, so the answer has to be read as a chat answer.
TServerRequest TKalvorApi::ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                                        std::u16string_view APrefix, const std::u16string& APrompt,
                                        const std::u16string& AImage) const {
  return PostRequest(u"chat", ImageRequestBody(AModel, ASampling, APrefix, APrompt, AImage));
}

TFailure TKalvorApi::ReadTextAnswer(bool AGenerate, std::string_view AAnswer,
                                    TTextAnswer& AText) const {
  // AGenerate must match the request that was sent: true after GenerateRequest, false after
  // ChatRequest or ImageRequest.
  return AGenerate ? ReadGenerateAnswer(AAnswer, AText) : ReadChatAnswer(AAnswer, AText);
}

TServerRequest TKalvorApi::RunningModelsRequest() const {
  TServerRequest request;
  request.Resource = u"ps";
  return request;
}

std::optional<int64_t> TKalvorApi::ReadRunningContext(std::string_view AAnswer,
                                                      std::u16string_view AModel) const {
  // The qualification is needed: inside the class the bare name finds this member, which would
  // call itself without end. ReadModelContextLength does the same.
  return kalvor::ReadRunningContext(AAnswer, AModel);
}

TServerRequest TKalvorApi::ModelInfoRequest(const std::u16string& AModel) const {
  return PostRequest(u"show", ModelBody(AModel));
}

std::optional<int64_t> TKalvorApi::ReadModelContextLength(std::string_view AAnswer) const {
  return kalvor::ReadModelContextLength(AAnswer);
}

TServerRequest TKalvorApi::DeleteRequest(const std::u16string& AModel) const {
  // PostRequest supplies the resource and body, then the method is replaced, so the delete request
  // still carries the model name in its body.
  TServerRequest request = PostRequest(u"delete", ModelNameBody(AModel));
  request.Method = TRESTMethod::Delete;
  return request;
}

// Gives the body alone, to go with the resource from PullResource. It is built as for a delete,
// whereas ModelInfoRequest uses ModelBody.
std::string TKalvorApi::PullBody(const std::u16string& AModel) const {
  return ModelNameBody(AModel);
}

} // namespace kalvor
