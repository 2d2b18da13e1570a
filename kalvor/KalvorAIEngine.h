// The concrete engine: drives a local Kalvor model server over its HTTP/JSON interface. One
// object serves every export; operations run on the host's thread, except the background model
// listing started by Init and the two cancel operations, which may come from another thread.
#pragma once

#include "engine/AIEngine.h"
#include "net/Failure.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kalvor {

namespace test {
class TEnginePeer; // the tests' access to the engine's parts
}

struct TKalvorEngineSettings;
struct TServerAddress;

class TKalvorAIEngine : public TAIEngine,
                        public IAIEngineTextImage,
                        public IAIEngineText,
                        public IAIEngineTranslate,
                        public IAIModelSelection {
public:
  TKalvorAIEngine();
  // ASettings (kalvor/EngineSettings.h): where the server is and the silence limits.
  explicit TKalvorAIEngine(const TKalvorEngineSettings& ASettings);
  ~TKalvorAIEngine() override;
  TKalvorAIEngine(const TKalvorAIEngine&) = delete;
  TKalvorAIEngine& operator=(const TKalvorAIEngine&) = delete;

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
  void SetLastError(const TFailure& AFailure);
  std::u16string LastError() const {
    std::lock_guard<std::mutex> lock(fLastErrorLock);
    return fLastError.Text;
  }

  // A part of the action could not be stored: executing it fails until it is started again.
  void SpoilComplexAction() noexcept;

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
  bool ServerManagesModels();
  // Sets LastError from AFailure (none: emptied); true when there was no failure.
  bool Finish(const TFailure& AFailure);

  // False with the address's failure as LastError when the address cannot be used.
  bool HasUsableServerAddress();
  // Sets LastError from a check's failure (none: emptied); the check's answer AOk.
  bool Finish(bool AOk, const TFailure& AFailure);

  // The parts and what they keep (the installed-model list, the host's progress callback, the
  // translation memory): the library's one engine owns them from load to unload.
  struct TParts;
  std::unique_ptr<TParts> fParts;
  mutable std::mutex fLastErrorLock;
  TFailure fLastError;
};

} // namespace kalvor
