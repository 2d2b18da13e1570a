// What the engine asks a model server, as requests to send and answers to read: the one place
// that knows the server's endpoints and their JSON. The engine's parts build requests through
// this interface, send them with a TServerClient and read the answers back through it, so a
// server that speaks another API is another implementation of this part and nothing else.
#pragma once

#include "kalvor/server/RequestBuilder.h"
#include "kalvor/server/ServerClient.h"

#include "json/TextAnswer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class IServerApi {
public:
  virtual ~IServerApi() = default;

  // --- The installed models ---
  virtual TServerRequest ListingRequest() const = 0;
  // The model names of a listing answer; an answer that is not the expected JSON gives what it
  // can. Fails for lack of memory only.
  virtual TFailure ReadListing(std::string_view AAnswer,
                               std::vector<std::u16string>& ANames) const = 0;

  // --- Text ---
  // One prompt (APrefix in front of it), and a conversation.
  virtual TServerRequest GenerateRequest(const std::u16string& AModel, const TSampling& ASampling,
                                         std::u16string_view APrefix,
                                         const std::u16string& APrompt) const = 0;
  virtual TServerRequest ChatRequest(const std::u16string& AModel, const TSampling& ASampling,
                                     const std::vector<TChatMessage>& AMessages) const = 0;
  virtual TServerRequest ImageRequest(const std::u16string& AModel, const TSampling& ASampling,
                                      std::u16string_view APrefix, const std::u16string& APrompt,
                                      const std::u16string& AImage) const = 0;
  // The answer of a request made by GenerateRequest (AGenerate) or by the two others.
  virtual TFailure ReadTextAnswer(bool AGenerate, std::string_view AAnswer,
                                  TTextAnswer& AText) const = 0;
  // True when the answer says the server is still loading the model: the request is worth
  // sending again a little later. MayAnswerLoading is false when no answer ever says so.
  virtual bool IsStillLoading(const TServerResult& AResult) const = 0;
  virtual bool MayAnswerLoading() const = 0;
  // True when the server refused a request because its prompt and its bound on the answer's
  // length together pass the model's context: the request is worth sending without the bound.
  virtual bool RefusesAnswerBound(const TServerResult& AResult) const = 0;

  // --- The server process: false when the server is known only by its answers ---
  virtual bool HasServerProcess() const = 0;

  // --- Context sizing: false when the server picks the context itself ---
  virtual bool SizesContext() const = 0;
  virtual TServerRequest RunningModelsRequest() const = 0;
  virtual std::optional<int64_t> ReadRunningContext(std::string_view AAnswer,
                                                    std::u16string_view AModel) const = 0;
  virtual TServerRequest ModelInfoRequest(const std::u16string& AModel) const = 0;
  virtual std::optional<int64_t> ReadModelContextLength(std::string_view AAnswer) const = 0;

  // --- Models on the server: false when models cannot be installed through this API ---
  virtual bool ManagesModels() const = 0;
  virtual TServerRequest DeleteRequest(const std::u16string& AModel) const = 0;
  // Where a download is posted, relative to the base address, and what is posted.
  virtual std::u16string PullResource() const = 0;
  virtual std::string PullBody(const std::u16string& AModel) const = 0;
};

} // namespace kalvor
