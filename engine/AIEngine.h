// The framework every engine of the host shares: the abstract engine with its virtual operations
// and their default behaviour, and the four capability interfaces a concrete engine implements.
// Nothing here talks to a server or knows how the host calls the library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kalvor {

// Which kind of engine the host talks to (0 to 10).
using TAIEngineType = uint8_t;

// The host's progress function as the engine sees it: position, maximum, title. The plug-in
// boundary adapts the host's calling convention to this. Called on the thread that reports.
using TExternalProgressCallback =
    std::function<void(int32_t APos, int32_t AMax, const std::u16string& ATitle)>;

struct TGUID {
  uint32_t D1;
  uint16_t D2, D3;
  uint8_t D4[8];
  bool operator==(const TGUID& AOther) const;
};

class IInterface {
public:
  virtual ~IInterface() = default;
};

class IAIEngineTextImage : public virtual IInterface {
public:
  static const TGUID IID;
  virtual bool SupportsVision(const std::u16string& AModel) = 0;
  virtual bool GenerateTextFromImage(const std::u16string& S, const std::u16string& Params,
                                     const std::u16string& Img, std::u16string& OutStr) = 0;
};

class IAIEngineText : public virtual IInterface {
public:
  static const TGUID IID;
  virtual bool SupportsCustomInstructions() = 0;
  virtual bool GenerateText(const std::u16string& S, const std::u16string& Params,
                            std::u16string& OutStr) = 0;
  virtual void StartComplexAction(const std::u16string& Params) = 0;
  virtual bool ExecComplexAction(std::u16string& OutStr) = 0;
  virtual void AddInput(const std::u16string& S, const std::u16string& Params) = 0;
  virtual void AddSystemInput(const std::u16string& S, const std::u16string& Params) = 0;
};

class IAIEngineTranslate : public virtual IInterface {
public:
  static const TGUID IID;
  virtual std::u16string SupportedLanguageIDs() = 0;
  virtual std::u16string SupportedLanguageNames() = 0;
  virtual bool SupportsGlossaries() = 0;
  virtual bool SupportsIgnoredWords() = 0;
  virtual bool SupportsTranslationModelSelection() = 0;
  // S is read in place: a long text is not copied on its way in.
  virtual bool TranslateText(std::u16string_view S, const std::u16string& FromLang,
                             const std::u16string& ToLang, const std::u16string& Params,
                             std::u16string& OutStr) = 0;
  virtual bool UpdateGlosaary(const std::u16string& AGlossaryName, const std::u16string& AFromLang,
                              const std::u16string& AToLang, const std::u16string& ADict) = 0;
};

class IAIModelSelection : public virtual IInterface {
public:
  static const TGUID IID;
  virtual std::u16string SupportedModelIDs() = 0;
  virtual std::u16string SupportedModelNames() = 0;
  virtual std::u16string SupportedSettings(const std::u16string& AModel) = 0;
};

// The engine base class. Its lifetime is managed by its creator; asking it for an interface
// gives a view of the same object and transfers no ownership.
class TAIEngine : public virtual IInterface {
public:
  TAIEngine() = default;
  ~TAIEngine() override = default;

  // The interface with identifier AIID (a pointer to that interface type), or nullptr when the
  // engine does not implement it.
  // Of the operations below, the exports never call SetClientName, SetAPIKey,
  // SetConnectionSettings, EngineConfigDescription, GetLastEngineErrorCode and DeInit: they are
  // the framework's, kept for its other engines, and no live code path of this plug-in.
  virtual void* QueryInterface(const TGUID&) { return nullptr; }

  virtual void SetClientName(const std::u16string& Value) { fClientName = Value; }
  virtual void SetAPIKey(const std::u16string& Value) { fAPIKey = Value; }
  virtual bool IsLocal() { return false; }
  virtual bool IsNeededAppInstalled(int32_t ALang, std::u16string& InstURI,
                                    std::u16string& MsgText);
  virtual bool ConfigurePython() { return true; }
  virtual bool Configure() { return false; }
  virtual bool CancelConfigurationTask() { return true; }
  virtual bool CancelExecTask() { return true; }
  virtual std::u16string GetOptsUI(int32_t ALang);
  virtual bool SetOptsValues(const std::u16string& Value);
  virtual bool IsConfigured() { return !fAPIKey.empty(); }
  virtual bool NeedsAPIKey() { return true; }
  virtual bool IsConfigurable() { return false; }
  virtual bool HasExtAuthentication() { return false; }
  virtual bool SetProgressCallback(TExternalProgressCallback ACallback, int32_t ALang);
  virtual int32_t APIKeyLength() { return 0; }
  virtual bool CheckConnection() = 0;
  virtual std::u16string EngineProviderHelpURL() = 0;
  virtual std::u16string EngineProviderWebURL() = 0;
  virtual std::u16string EngineProviderName() = 0;
  virtual TAIEngineType EngineType() = 0;
  virtual std::u16string EngineDescription(int32_t ALang);
  virtual std::u16string EngineConfigDescription(int32_t ALang);
  virtual std::u16string EngineUsageStats(int32_t ALang) = 0;
  virtual std::u16string GetLastEngineError() = 0;
  virtual int32_t GetLastEngineErrorCode() { return 0; }
  virtual bool Init() { return true; }
  virtual bool DeInit() { return true; }
  virtual void SetConnectionSettings(const std::u16string& AProxyAddr, int32_t AProxyPort,
                                     const std::u16string& AProxyUsr,
                                     const std::u16string& AProxyPass,
                                     const std::u16string& AUserAgent);

protected:
  std::u16string fAPIKey;
  std::u16string fProxyAddr;
  int32_t fProxyPort = 80;
  std::u16string fProxyUsr;
  std::u16string fProxyPass;
  std::u16string fUserAgent;
  std::u16string fClientName;
};

// The engine's view for interface I, or nullptr.
template <class I> I* Supports(TAIEngine& AEngine) {
  return static_cast<I*>(AEngine.QueryInterface(I::IID));
}

} // namespace kalvor
