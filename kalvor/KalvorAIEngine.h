// The concrete engine: drives a local Kalvor model server over its HTTP/JSON interface. One
// object serves every export; operations run on the host's thread, except the background model
// listing started by Init and the two cancel operations, which may come from another thread.
#pragma once

#include "ModuleState.h"
#include "PullStatusReader.h"
#include "engine/AIEngine.h"
#include "net/RESTClient.h"
#include "net/TransferCancel.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kalvor {

class TParamList;
class TJsonBody;
class THTTPClient;
struct TBackgroundListing;

// A download's server may verify a large model for minutes after a status line saying so; only
// a long silence means it is gone.
inline constexpr std::chrono::minutes kPullSilenceLimit{10};
// A deletion answers within seconds; waiting longer would only freeze the host.
inline constexpr std::chrono::minutes kDeleteSilenceLimit{2};

// Where an engine finds its server; the library's engine always uses the defaults.
struct TKalvorEngineSettings {
  std::u16string BaseURL;        // default: kServerBaseURL
  std::u16string ServerProgram;  // default: "kalvor" (image name "kalvor.exe" on Windows)
  TModuleState* State = nullptr; // default: GlobalModuleState()
  std::u16string LaunchProgram;  // what StartServer launches; default: ServerProgram
};

// One message of the current complex action.
struct TInputEntry {
  std::u16string Text;
  bool IsSystem = false; // added with AddSystemInput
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
  std::u16string GetLastEngineError() override { return LastError; }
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
  bool TranslateText(const std::u16string& S, const std::u16string& FromLang,
                     const std::u16string& ToLang, const std::u16string& Params,
                     std::u16string& OutStr) override;
  bool UpdateGlosaary(const std::u16string& AGlossaryName, const std::u16string& AFromLang,
                      const std::u16string& AToLang, const std::u16string& ADict) override;

  // --- IAIModelSelection ---
  std::u16string SupportedModelIDs() override;
  std::u16string SupportedModelNames() override;
  std::u16string SupportedSettings(const std::u16string& AModel) override;

  // --- Server process (connection.cpp) ---
  bool IsServerRunning();
  void StartServer();

  // --- Catalogue (catalogue.cpp) ---
  bool FillModels(bool Force);
  void FillModelsAsync();
  std::u16string ModelDisplayName(const std::u16string& AModelID);
  bool IsModelInstalled(const std::u16string& AModelID);
  bool IsKnownModel(const std::u16string& AModelID);
  std::u16string ResolveModel(const std::u16string& ARequested);
  std::u16string ResolveVisionModel(const std::u16string& ARequested);
  // True while a background listing has been started and its answer not yet taken over.
  bool IsListingInFlight() const;
  // Waits until a running background listing has finished (for tests and orderly shutdown).
  void WaitForBackgroundListing();

  std::vector<TInstalledModel>& InstalledModels() { return fState->InstalledModels; }
  TModuleState& State() { return *fState; }

  // --- Fields ---
  std::vector<TInputEntry> InputList;
  std::u16string InputParams;
  bool ModelsLoaded = false;
  bool IsError = false;
  std::u16string LastError;
  int32_t StatusCode = 0;
  std::vector<std::u16string> SelectedModels;
  std::atomic<bool> ConfigCanceled{false};
  std::atomic<bool> ExecCanceled{false};
  std::u16string GeneratedText;
  // How long a download or a deletion may stay silent before it fails; tests shorten them.
  std::chrono::milliseconds PullSilenceLimit = kPullSilenceLimit;
  std::chrono::milliseconds DeleteSilenceLimit = kDeleteSilenceLimit;

  TRESTClient& RESTClient() { return *fRESTClient; }
  TRESTRequest& RESTRequest() { return *fRESTRequest; }
  TRESTResponse& RESTResponse() { return *fRESTResponse; }

private:
  // --- Generation (generation.cpp) ---
  void AddRequestOptions(const TParamList& AParams, const std::u16string& AModel, TJsonBody& ABody);
  void PrepareGenerateRequest(const std::u16string& S, const std::u16string& Params);
  void PrepareChatRequest();
  void PrepareImageRequest(const std::u16string& S, const std::u16string& Params,
                           const std::u16string& Img);
  std::u16string ReadGenerateAnswer();
  std::u16string ReadChatAnswer();
  std::u16string ReadServerError(const std::u16string& AFallback);
  // Sends the prepared request and reads its answer with AReader; fills OutStr and LastError.
  bool ExecuteTextRequest(std::u16string (TKalvorAIEngine::*AReader)(), std::u16string& OutStr);
  // Stores a message trimmed in place, so a long text is not copied once more.
  void AppendInput(std::u16string AText, bool AIsSystem);

  // --- Catalogue ---
  void ReadTagsAnswer(const std::string& AContent);
  // Takes over the answer of a finished background listing; every host-thread operation that
  // reads the installed-model list calls this first, so the list is only changed on that thread.
  void ApplyBackgroundListing();

  // --- Options page and installation (OptionsPage.cpp, ModelInstall.cpp) ---
  // The model id an item text of the options page stands for.
  std::u16string ModelIDFromDisplayName(const std::u16string& AText);
  // Per InstalledModels entry: true when the options page offered it and the user's choice left
  // every item that stood for it unchecked.
  std::vector<bool> UncheckedInstalledModels();
  void DeleteModel(size_t AIndex);
  void PullModel(const std::u16string& AModelID);
  // The download's progress hook: a new answer starts its lines afresh; stops on cancel.
  void PullProgress(THTTPClient& Sender, uint32_t Msg);
  // Takes the download's answer as it arrives; false stops the transfer.
  bool ReceivePullBytes(std::string_view AChunk);
  void HandlePullStatusLine(std::string_view ALine);
  TPullStatusReader fPullLines; // the unfinished status line between two reads
  TTransferCancel fPullCancel;  // reaches the running download from CancelConfigurationTask

  void ConfigureRESTObjects();

  TModuleState* fState;
  std::u16string fServerProgram;
  std::u16string fLaunchProgram;
  std::unique_ptr<TRESTClient> fRESTClient;
  std::unique_ptr<TRESTResponse> fRESTResponse;
  std::unique_ptr<TRESTRequest> fRESTRequest;
  std::shared_ptr<TBackgroundListing> fListing;
};

} // namespace kalvor
