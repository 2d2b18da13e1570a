// The text operations: one prompt, the complex action, an image request and a translation. Each
// builds its requests through the server API, sends them with the client and turns the answer
// into text or a failure; the engine makes its error text from that failure, once.
#pragma once

#include "kalvor/server/ServerApi.h"
#include "kalvor/server/ServerClient.h"
#include "kalvor/text/ComplexAction.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace kalvor {

// How often a server that is still loading the model is asked again.
inline constexpr std::chrono::milliseconds kLoadingRetryPause{1000};

class TCatalogue;
class TContextWindow;
class TTranslationMemory;

class TTextService {
public:
  // All MUST outlive the service. AStop is the operation's stop flag, which CancelExecTask sets
  // from any thread; every request of an operation reads it. Host thread only, one call at a
  // time; each call blocks until the server has answered.
  // ALoadingWait bounds how long a server that says it is still loading the model is asked
  // again.
  // AMemory keeps the checked translations (any thread may share it).
  TTextService(TServerClient& AClient, TCatalogue& ACatalogue, TContextWindow& AContext,
               TTranslationMemory& AMemory, const std::atomic<bool>& AStop,
               std::chrono::milliseconds ALoadingWait)
      : fClient(AClient), fCatalogue(ACatalogue), fContext(AContext), fMemory(AMemory),
        fStop(AStop), fLoadingWait(ALoadingWait) {}

  // Each fills OutStr (empty on failure) and returns the failure, none on success.
  TFailure Generate(const std::u16string& S, const std::u16string& AParams, std::u16string& OutStr);
  TFailure GenerateFromImage(const std::u16string& S, const std::u16string& AParams,
                             const std::u16string& AImage, std::u16string& OutStr);
  // The translation of S (see TextTranslation.cpp); it leaves its request as the action.
  TFailure Translate(std::u16string_view S, const std::u16string& AFromLang,
                     const std::u16string& AToLang, const std::u16string& AParams,
                     std::u16string& OutStr);

  // The complex action: started with the host's parameters, filled, executed. A message that
  // cannot be stored (memory) spoils the action until it is started again, and throws on.
  void StartAction(const std::u16string& AParams);
  void AddToAction(const std::u16string& S, bool AIsSystem);
  // With ARequireComplete an answer the model cut off at its length limit is a failure.
  TFailure ExecuteAction(bool ARequireComplete, std::u16string& OutStr);
  const TComplexAction& Action() const { return fAction; }
  void SpoilAction() noexcept { fAction.Incomplete = true; }

private:
  // Sends AMessages to AModel, with the context the model keeps.
  TFailure SendChat(const std::u16string& AModel, TSampling ASampling,
                    const std::vector<TChatMessage>& AMessages, bool ARequireComplete,
                    std::u16string& OutStr);
  // Sends ARequest (made by GenerateRequest when AGenerate) and reads the reply.
  TFailure Send(TServerRequest ARequest, bool AGenerate, bool ARequireComplete,
                std::u16string& OutStr);
  // Sends ARequest, again for a while when the server says it is still loading the model.
  TServerResult Exchange(TServerRequest ARequest);
  // ASampling with the keep-alive time of the settings, for a request that runs a model.
  TSampling WithKeepAlive(TSampling ASampling);

  TServerClient& fClient;
  TCatalogue& fCatalogue;
  TContextWindow& fContext;
  TTranslationMemory& fMemory;
  const std::atomic<bool>& fStop;
  std::chrono::milliseconds fLoadingWait;
  TComplexAction fAction;
};

} // namespace kalvor
