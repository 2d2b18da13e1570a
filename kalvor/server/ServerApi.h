// What the engine asks a model server, as requests to send and answers to read: the one place
// that knows the server's endpoints and their JSON. The engine's parts build requests through
// the API their server client chose, send them with that client and read the answers back
// through it, so a server that speaks another API is another implementation of this part and
// nothing else. What an API can do beyond text is data (TServerApiCapabilities): the optional
// parts are there or not, never stubs that answer nothing.
#pragma once

#include "kalvor/server/RequestBuilder.h"
#include "kalvor/server/ServerRequest.h"

#include "json/TextAnswer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// Context sizing: what runs with which context, and a model's own limit.
class IContextSizing {
public:
  virtual TServerRequest RunningModelsRequest() const = 0;
  virtual std::optional<int64_t> ReadRunningContext(std::string_view AAnswer,
                                                    std::u16string_view AModel) const = 0;
  virtual TServerRequest ModelInfoRequest(const std::u16string& AModel) const = 0;
  virtual std::optional<int64_t> ReadModelContextLength(std::string_view AAnswer) const = 0;

protected:
  ~IContextSizing() = default;
};

// Models installed and removed through the API.
class IModelManagement {
public:
  virtual TServerRequest DeleteRequest(const std::u16string& AModel) const = 0;
  // Where a download is posted, relative to the base address, and what is posted.
  virtual std::u16string PullResource() const = 0;
  virtual std::string PullBody(const std::u16string& AModel) const = 0;

protected:
  ~IModelManagement() = default;
};

// Answers that say a request is worth sending again.
class IAnswerRetries {
public:
  // The server is still loading the model: the request is worth sending again a little later.
  virtual bool IsStillLoading(const TServerResult& AResult) const = 0;
  // The server refused a request because its prompt and its bound on the answer's length
  // together pass the model's context: the request is worth sending without the bound.
  virtual bool RefusesAnswerBound(const TServerResult& AResult) const = 0;

protected:
  ~IAnswerRetries() = default;
};

// The parts point into the API object itself and live as long as it.
struct TServerApiCapabilities {
  bool HasServerProcess = false;                 // false: the server is known only by its answers
  const IContextSizing* ContextSizing = nullptr; // none: the server picks the context itself
  const IModelManagement* Models = nullptr;      // none: models cannot be installed through it
  const IAnswerRetries* Retries = nullptr;       // none: no answer asks for another try
};

class IServerApi {
public:
  virtual ~IServerApi() = default;
  IServerApi(const IServerApi&) = delete;
  IServerApi& operator=(const IServerApi&) = delete;

  const TServerApiCapabilities& Capabilities() const { return fCapabilities; }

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

protected:
  explicit IServerApi(TServerApiCapabilities ACapabilities) : fCapabilities(ACapabilities) {}

private:
  const TServerApiCapabilities fCapabilities;
};

} // namespace kalvor
