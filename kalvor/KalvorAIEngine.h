// The concrete engine: drives a local Kalvor model server over its HTTP/JSON interface. One
// object serves every export; operations run on the host's thread, except the background model
// listing started by Init and the two cancel operations, which may come from another thread.
#pragma once

#include "engine/AIEngine.h"
#include "kalvor/ModuleState.h"
#include "kalvor/ServerConnection.h"
#include "kalvor/install/InstallFlow.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/server/ServerClient.h"
#include "kalvor/settings/ServerAddress.h"
#include "kalvor/text/ComplexAction.h"
#include "kalvor/text/ContextWindow.h"
#include "kalvor/text/TextService.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kalvor {

// A download's server may verify a large model for minutes after a status line saying so; only
// a long silence means it is gone.
inline constexpr std::chrono::minutes kPullSilenceLimit{10};
// A deletion answers within seconds; waiting longer would only freeze the host.
inline constexpr std::chrono::minutes kDeleteSilenceLimit{2};
// A listing the host waits for (CheckConnection, Configure, IsConfigured) holds its window: the
// server answers it from its model folder in milliseconds, so 5 s without a byte means it hangs,
// and the host's window is about to be shown as not responding.
inline constexpr std::chrono::seconds kListingSilenceLimit{5};
// Nobody waits for the listing Init starts, but its worker keeps the library loaded: a server that
// has just been launched gets longer to answer, a hung one does not keep the worker for an hour.
inline constexpr std::chrono::seconds kBackgroundListingSilenceLimit{30};

// Where an engine finds its server; the library's engine always uses the defaults.
struct TKalvorEngineSettings {
  std::u16string BaseURL;        // default: kServerBaseURL
  std::u16string ServerProgram;  // default: "kalvor" (image name "kalvor.exe" on Windows)
  TModuleState* State = nullptr; // default: GlobalModuleState()
  std::u16string LaunchProgram;  // what StartServer launches; default: ServerProgram
  // Called once, when a request first needs the address; unused when BaseURL is set (that
  // server counts as this machine's). Default: ReadServerAddress.
  std::function<TServerAddress()> ReadAddress;
  // The API the server at BaseURL speaks and the key it wants; unused without BaseURL (both are
  // then read with the address). Default: the server's own, no key.
  std::optional<TServerApiKind> Api;
  std::string ApiKey;
  // The keep-alive time, read as KALVOR_KEEP_ALIVE would be; unused without BaseURL. Default:
  // not set.
  std::u16string KeepAlive;
  // How long a download or a deletion may stay silent before it fails.
  std::chrono::milliseconds PullSilenceLimit = kPullSilenceLimit;
  std::chrono::milliseconds DeleteSilenceLimit = kDeleteSilenceLimit;
  // How long a server that says it is still loading the model is asked again.
  std::chrono::milliseconds LoadingWaitLimit = kLoadingWaitLimit;
  // How long the synchronous and the background model listing may stay silent.
  std::chrono::milliseconds ListingSilenceLimit = kListingSilenceLimit;
  std::chrono::milliseconds BackgroundListingSilenceLimit = kBackgroundListingSilenceLimit;
};

class TKalvorAIEngine : public TAIEngine,
                        public IAIEngineTextImage,
                        public IAIEngineText,
                        public IAIEngineTranslate,
                        public IAIModelSelection {
public:
  TKalvorAIEngine();
  explicit TKalvorAIEngine(const TKalvorEngineSettings& ASettings);
  ~TKalvorAIEngine() override;

  void* QueryInterface(const TGUID& AIID) override;

  // --- TAIEngine (connection, capabilities) ---
  bool IsLocal() override { return true; }
  bool IsNeededAppInstalled(int32_t ALang, std::u16string& InstURI,
                            std::u16string& MsgText) override;
  bool ConfigurePython() override;
  bool Configure() override;
  bool CancelConfigurationTask() override;
  bool CancelExecTask() override;
  std::u16string GetOptsUI(int32_t ALang) override;
  bool SetOptsValues(const std::u16string& Value) override;
  bool IsConfigured() override;
  bool NeedsAPIKey() override { return false; }
  bool IsConfigurable() override;
  bool HasExtAuthentication() override { return false; }
  bool SetProgressCallback(TExternalProgressCallback ACallback, int32_t ALang) override;
  int32_t APIKeyLength() override { return 0; }
  bool CheckConnection() override;
  std::u16string EngineProviderHelpURL() override;
  std::u16string EngineProviderWebURL() override;
  std::u16string EngineProviderName() override { return u"Kalvor"; }
  TAIEngineType EngineType() override { return 8; }
  std::u16string EngineDescription(int32_t ALang) override;
  std::u16string EngineUsageStats(int32_t) override { return {}; }
  // Any thread, also while an operation runs on another: a copy taken under the error's lock.
  std::u16string GetLastEngineError() override {
    std::lock_guard<std::mutex> lock(fLastErrorLock);
    return fLastError.Text;
  }
  bool Init() override;

  // --- IAIEngineTextImage ---
  bool SupportsVision(const std::u16string& AModel) override;
  bool GenerateTextFromImage(const std::u16string& S, const std::u16string& Params,
                             const std::u16string& Img, std::u16string& OutStr) override;

  // --- IAIEngineText ---
  bool SupportsCustomInstructions() override { return true; }
  bool GenerateText(const std::u16string& S, const std::u16string& Params,
                    std::u16string& OutStr) override;
  void StartComplexAction(const std::u16string& Params) override;
  bool ExecComplexAction(std::u16string& OutStr) override;
  void AddInput(const std::u16string& S, const std::u16string& Params) override;
  void AddSystemInput(const std::u16string& S, const std::u16string& Params) override;

  // --- IAIEngineTranslate ---
  std::u16string SupportedLanguageIDs() override;
  std::u16string SupportedLanguageNames() override;
  bool SupportsGlossaries() override { return true; }
  bool SupportsIgnoredWords() override { return true; }
  bool SupportsTranslationModelSelection() override { return true; }
  bool TranslateText(std::u16string_view S, const std::u16string& FromLang,
                     const std::u16string& ToLang, const std::u16string& Params,
                     std::u16string& OutStr) override;
  bool UpdateGlosaary(const std::u16string& AGlossaryName, const std::u16string& AFromLang,
                      const std::u16string& AToLang, const std::u16string& ADict) override;

  // --- IAIModelSelection ---
  std::u16string SupportedModelIDs() override;
  std::u16string SupportedModelNames() override;
  std::u16string SupportedSettings(const std::u16string& AModel) override;

  // --- Server process (the connection part does the work) ---
  // On this machine: whether the server process exists. Elsewhere, or for an API without a
  // server process: whether the server answers the listing, which then becomes the list.
  bool IsServerRunning();
  void StartServer();
  // The address every request goes to, read with the API choice, the proxy and the key on the
  // first call (host thread); its Failure is set when one of them cannot be used, and every
  // server operation then fails with it.
  const TServerAddress& ServerAddress();

  // --- Catalogue (the catalogue part does the work) ---
  void FillModelsAsync();
  std::u16string ResolveModel(const std::u16string& ARequested);

  // --- Errors: LastError is written here only ---
  // A key the server echoes back is masked: it never reaches the host.
  void SetLastError(const TFailure& AFailure) {
    TFailure masked = AFailure;
    fClient.MaskSecrets(masked.Text);
    std::lock_guard<std::mutex> lock(fLastErrorLock);
    fLastError = std::move(masked);
  }
  std::u16string LastError() const {
    std::lock_guard<std::mutex> lock(fLastErrorLock);
    return fLastError.Text;
  }

  // A part of the action could not be stored: executing it fails until it is started again.
  void SpoilComplexAction() noexcept { fText.SpoilAction(); }

private:
  // What only the tests ask, through their peer (tests/support/EnginePeer.h).
  friend class test::TEnginePeer;
  bool FillModels(bool Force);
  std::u16string ModelDisplayName(const std::u16string& AModelID);
  bool IsModelInstalled(const std::u16string& AModelID);
  std::u16string ResolveVisionModel(const std::u16string& ARequested);
  TFailureKind LastErrorKind() const {
    std::lock_guard<std::mutex> lock(fLastErrorLock);
    return fLastError.Kind;
  }

  // False when the server's API has no downloads or deletions (the options page then offers
  // only what the server has).
  bool ServerManagesModels() { return fClient.Api().Capabilities().Models != nullptr; }
  // Sets LastError from AFailure (none: emptied); true when there was no failure.
  bool Finish(const TFailure& AFailure);

  // False with the address's failure as LastError when the address cannot be used.
  bool HasUsableServerAddress();
  // Sets LastError from a check's failure (none: emptied); the check's answer.
  bool Finish(const TServerConnection::TCheck& ACheck);

  TModuleState* fState;
  // The one client every request of the host's thread goes through.
  TServerClient fClient;
  TCatalogue fCatalogue; // after the state and the client it uses
  // Set by CancelExecTask, from any thread, before it cancels the running request; emptied when
  // a text operation starts. A cancel between two requests of one operation is not lost.
  std::atomic<bool> fExecCancelled{false};
  TContextWindow fContextWindow{fClient, fExecCancelled};
  TTextService fText;
  TServerConnection fConnection;
  TInstallFlow fInstall;
  mutable std::mutex fLastErrorLock;
  TFailure fLastError;
};

} // namespace kalvor
