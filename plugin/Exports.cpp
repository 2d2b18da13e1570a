// The 37 exports: each copies its arguments, calls one engine operation and converts the result.
// No exception, crash-causing null or foreign calling convention passes this file.
#include "KalvorExports.h"
#include "Module.h"
#include "ResultSlot.h"

#include "engine/EngineFailureKinds.h"
#include "platform/Utf16.h"

#include <exception>
#include <mutex>
#include <new>

#ifdef _WIN32
// The names and their undecorated form come from exports.def alone.
#define KALVOR_EXPORT extern "C"
#else
#define KALVOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace kalvor;

namespace {

struct TResultSlots {
  TResultSlot HelpURL, WebURL, ProviderName, OptsUI, Description, LastError, LanguageIDs,
      LanguageNames, ModelIDs, ModelNames, Settings, InstURI, MsgText, GenerateOut, ExecOut,
      TranslateOut;
  void ReleaseAll() {
    for (TResultSlot* slot : {&HelpURL, &WebURL, &ProviderName, &OptsUI, &Description, &LastError,
                              &LanguageIDs, &LanguageNames, &ModelIDs, &ModelNames, &Settings,
                              &InstURI, &MsgText, &GenerateOut, &ExecOut, &TranslateOut})
      slot->Release();
  }
};

// Made at load and freed at unload, never by a static destructor; null only when the load ran
// out of memory, and then every string result is the empty text.
TResultSlots* gSlots = nullptr;

// Two host threads may fill the same slot at once (two GetLastEngineError): the string is
// replaced under this lock, so neither frees what the other is writing.
std::mutex gSlotLock;

// The operations that use the server or the engine's state run one at a time: the engine keeps
// one transfer, one catalogue and one complex action. The host calls from one thread; a second
// caller waits for the first instead of sharing them. CancelExecTask, CancelConfigurationTask and
// the exports that only read fixed facts or the last error never take it, so they never wait.
// Recursive: the host's progress callback runs inside an operation and may call exports itself
// (register another callback, read the model list), on the same thread.
std::recursive_mutex gServerOperations;

const char16_t kEmpty[1] = {0};

const char16_t* FillSlot(TResultSlot TResultSlots::*ASlot, std::u16string AText) {
  std::lock_guard<std::mutex> lock(gSlotLock);
  if (!gSlots)
    return kEmpty;
  return (gSlots->*ASlot).Set(std::move(AText));
}

std::u16string Arg(TKalvorString AText) {
  return AText ? std::u16string(AText) : std::u16string();
}

TKalvorBool Truth(bool AValue) {
  return AValue ? kKalvorTrue : kKalvorFalse;
}

// Which exports wait for a running operation of another thread (see gServerOperations).
enum class TCallKind { Serialised, NeverWaits };

// Records the failure of an export that reached the guard, under the operations' lock (the
// guard's own lock is gone with the body). An export that never waits writes it only when no
// operation runs: the engine's error text then belongs to the running operation.
void RecordEscapedFailure(TCallKind AKind, const TFailure& AFailure) noexcept {
  try {
    if (AKind == TCallKind::Serialised) {
      std::lock_guard<std::recursive_mutex> lock(gServerOperations);
      TheEngine->SetLastError(AFailure);
      return;
    }
    std::unique_lock<std::recursive_mutex> lock(gServerOperations, std::try_to_lock);
    if (lock.owns_lock())
      TheEngine->SetLastError(AFailure);
  } catch (...) {
  }
}

// Runs ABody against the engine, after the running operation of another thread when AKind says
// so; an unexpected failure becomes AFailure and an error text.
template <class R, class F>
R Guarded(R AFailure, F&& ABody, TCallKind AKind = TCallKind::Serialised) noexcept {
  try {
    if (!TheEngine)
      return AFailure;
    if (AKind == TCallKind::NeverWaits)
      return ABody(*TheEngine);
    std::lock_guard<std::recursive_mutex> lock(gServerOperations);
    return ABody(*TheEngine);
  } catch (const std::bad_alloc&) {
    RecordEscapedFailure(
        AKind, {TFailureKind::OutOfMemory, u"There is not enough memory for this operation."});
  } catch (const std::exception& AError) {
    try {
      RecordEscapedFailure(
          AKind, {TFailureKind::Internal, u"Internal error: " + Utf8ToUtf16(AError.what())});
    } catch (...) {
    }
  } catch (...) {
    RecordEscapedFailure(AKind, {TFailureKind::Internal, u"Internal error."});
  }
  return AFailure;
}

// A string result: the slot holds the text, or the empty text after a failure.
template <class F>
TKalvorString StringResult(TResultSlot TResultSlots::*ASlot, F&& ABody,
                           TCallKind AKind = TCallKind::Serialised) noexcept {
  return Guarded<TKalvorString>(
      kEmpty, [&](TKalvorAIEngine& AEngine) { return FillSlot(ASlot, ABody(AEngine)); }, AKind);
}

// Fills an output argument: always written, the empty text unless the body produced one.
// ALocation MUST NOT be null.
void SetOut(TKalvorOutString ALocation, TResultSlot TResultSlots::*ASlot,
            std::u16string AText) noexcept {
  try {
    *ALocation = FillSlot(ASlot, std::move(AText));
  } catch (...) {
    *ALocation = kEmpty;
  }
}

// A call whose result has nowhere to go is refused before it runs: writing through a null
// location would crash the host, and running it would do work nobody can see.
TKalvorBool RefuseMissingLocation(const char* AExport) noexcept {
  return Guarded<TKalvorBool>(kKalvorFalse, [&](TKalvorAIEngine& AEngine) {
    AEngine.SetLastError({TEngineFailureKind::NoOutput,
                          Utf8ToUtf16(AExport) + u" was given no location for its result."});
    return kKalvorFalse;
  });
}

template <class F>
TKalvorBool BoolResult(F&& ABody, TCallKind AKind = TCallKind::Serialised) noexcept {
  return Guarded<TKalvorBool>(
      kKalvorFalse, [&](TKalvorAIEngine& AEngine) { return Truth(ABody(AEngine)); }, AKind);
}

} // namespace

namespace kalvor {
bool CreateResultSlots() noexcept {
  if (!gSlots)
    gSlots = new (std::nothrow) TResultSlots;
  return gSlots != nullptr;
}

void ReleaseResultSlots() noexcept {
  if (gSlots)
    gSlots->ReleaseAll();
  delete gSlots;
  gSlots = nullptr;
}
} // namespace kalvor

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL Init() {
  return BoolResult([](TKalvorAIEngine& E) { return E.Init(); });
}

KALVOR_EXPORT int32_t KALVOR_STDCALL GetEngineType() {
  return Guarded<int32_t>(
      0, [](TKalvorAIEngine& E) { return static_cast<int32_t>(E.EngineType()); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetIsConfigured() {
  return BoolResult([](TKalvorAIEngine& E) { return E.IsConfigured(); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetIsConfigurable() {
  return BoolResult([](TKalvorAIEngine& E) { return E.IsConfigurable(); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetHasExtAuth() {
  return BoolResult([](TKalvorAIEngine& E) { return E.HasExtAuthentication(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetIsLocal() {
  return BoolResult([](TKalvorAIEngine& E) { return E.IsLocal(); }, TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL ConfigurePython() {
  return BoolResult([](TKalvorAIEngine& E) { return E.ConfigurePython(); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL Configure() {
  return BoolResult([](TKalvorAIEngine& E) { return E.Configure(); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL CancelConfigurationTask() {
  return BoolResult([](TKalvorAIEngine& E) { return E.CancelConfigurationTask(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL CancelExecTask() {
  return BoolResult([](TKalvorAIEngine& E) { return E.CancelExecTask(); }, TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetIsNeededAppInstalled(int32_t ALang,
                                                                 TKalvorOutString InstURI,
                                                                 TKalvorOutString MsgText) {
  if (!InstURI || !MsgText)
    return RefuseMissingLocation("GetIsNeededAppInstalled");
  std::u16string uri, message;
  const TKalvorBool result =
      BoolResult([&](TKalvorAIEngine& E) { return E.IsNeededAppInstalled(ALang, uri, message); });
  SetOut(InstURI, &TResultSlots::InstURI, std::move(uri));
  SetOut(MsgText, &TResultSlots::MsgText, std::move(message));
  return result;
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetNeedsAPIKey() {
  return BoolResult([](TKalvorAIEngine& E) { return E.NeedsAPIKey(); }, TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL CheckConnection() {
  return BoolResult([](TKalvorAIEngine& E) { return E.CheckConnection(); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetSupportsCustomInstructions() {
  return BoolResult([](TKalvorAIEngine& E) { return E.SupportsCustomInstructions(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetSupportsIgnoredWords() {
  return BoolResult([](TKalvorAIEngine& E) { return E.SupportsIgnoredWords(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetSupportsGlossaries() {
  return BoolResult([](TKalvorAIEngine& E) { return E.SupportsGlossaries(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GetSupportsTranslationModelSelection() {
  return BoolResult([](TKalvorAIEngine& E) { return E.SupportsTranslationModelSelection(); },
                    TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetEngineProviderHelpURL() {
  return StringResult(
      &TResultSlots::HelpURL, [](TKalvorAIEngine& E) { return E.EngineProviderHelpURL(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetEngineProviderWebURL() {
  return StringResult(
      &TResultSlots::WebURL, [](TKalvorAIEngine& E) { return E.EngineProviderWebURL(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetEngineProviderName() {
  return StringResult(
      &TResultSlots::ProviderName, [](TKalvorAIEngine& E) { return E.EngineProviderName(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetOptsUI(int32_t ALang) {
  return StringResult(&TResultSlots::OptsUI,
                      [&](TKalvorAIEngine& E) { return E.GetOptsUI(ALang); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL SetOptsValues(TKalvorString Value) {
  return BoolResult([&](TKalvorAIEngine& E) { return E.SetOptsValues(Arg(Value)); });
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetEngineDescription(int32_t ALang) {
  return StringResult(
      &TResultSlots::Description, [&](TKalvorAIEngine& E) { return E.EngineDescription(ALang); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetLastEngineError() {
  return StringResult(
      &TResultSlots::LastError, [](TKalvorAIEngine& E) { return E.GetLastEngineError(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetSupportedLanguageIDs() {
  return StringResult(
      &TResultSlots::LanguageIDs, [](TKalvorAIEngine& E) { return E.SupportedLanguageIDs(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetSupportedLanguageNames() {
  return StringResult(
      &TResultSlots::LanguageNames, [](TKalvorAIEngine& E) { return E.SupportedLanguageNames(); },
      TCallKind::NeverWaits);
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetSupportedModelIDs() {
  return StringResult(&TResultSlots::ModelIDs,
                      [](TKalvorAIEngine& E) { return E.SupportedModelIDs(); });
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetSupportedModelNames() {
  return StringResult(&TResultSlots::ModelNames,
                      [](TKalvorAIEngine& E) { return E.SupportedModelNames(); });
}

KALVOR_EXPORT TKalvorString KALVOR_STDCALL GetSupportedSettings(TKalvorString AModel) {
  return StringResult(&TResultSlots::Settings,
                      [&](TKalvorAIEngine& E) { return E.SupportedSettings(Arg(AModel)); });
}

// True exactly when an answer text came back, even if an error text was recorded as well.
KALVOR_EXPORT TKalvorBool KALVOR_STDCALL GenerateText(TKalvorString S, TKalvorString Params,
                                                      TKalvorOutString OutStr) {
  if (!OutStr)
    return RefuseMissingLocation("GenerateText");
  std::u16string answer;
  Guarded<bool>(false,
                [&](TKalvorAIEngine& E) { return E.GenerateText(Arg(S), Arg(Params), answer); });
  const TKalvorBool result = Truth(!answer.empty());
  SetOut(OutStr, &TResultSlots::GenerateOut, std::move(answer));
  return result;
}

// A part of the complex action: always true for the host, as it knows no failure here; an action
// that lost a part fails when it is executed.
template <class F> TKalvorBool ActionPart(F&& AStore) noexcept {
  Guarded<bool>(false, [&](TKalvorAIEngine& E) {
    try {
      AStore(E);
    } catch (...) {
      E.SpoilComplexAction();
      throw;
    }
    return true;
  });
  return kKalvorTrue;
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL StartComplexAction(TKalvorString Params) {
  return ActionPart([&](TKalvorAIEngine& E) { E.StartComplexAction(Arg(Params)); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL AddInput(TKalvorString S, TKalvorString Params) {
  return ActionPart([&](TKalvorAIEngine& E) { E.AddInput(Arg(S), Arg(Params)); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL AddSystemInput(TKalvorString S, TKalvorString Params) {
  return ActionPart([&](TKalvorAIEngine& E) { E.AddSystemInput(Arg(S), Arg(Params)); });
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL ExecComplexAction(TKalvorOutString OutStr) {
  if (!OutStr)
    return RefuseMissingLocation("ExecComplexAction");
  std::u16string answer;
  Guarded<bool>(false, [&](TKalvorAIEngine& E) { return E.ExecComplexAction(answer); });
  const TKalvorBool result = Truth(!answer.empty());
  SetOut(OutStr, &TResultSlots::ExecOut, std::move(answer));
  return result;
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL TranslateText(TKalvorString S, TKalvorString FromLang,
                                                       TKalvorString ToLang, TKalvorString Params,
                                                       TKalvorOutString OutStr) {
  if (!OutStr)
    return RefuseMissingLocation("TranslateText");
  std::u16string answer;
  const TKalvorBool result = BoolResult([&](TKalvorAIEngine& E) {
    // The text is read where the host keeps it: a long one is not copied on its way in.
    return E.TranslateText(S ? std::u16string_view(S) : std::u16string_view(), Arg(FromLang),
                           Arg(ToLang), Arg(Params), answer);
  });
  SetOut(OutStr, &TResultSlots::TranslateOut, std::move(answer));
  return result;
}

KALVOR_EXPORT TKalvorBool KALVOR_STDCALL UpdateGlosaary(TKalvorString AGlossaryName,
                                                        TKalvorString AFromLang,
                                                        TKalvorString AToLang,
                                                        TKalvorString ADict) {
  return BoolResult([&](TKalvorAIEngine& E) {
    return E.UpdateGlosaary(Arg(AGlossaryName), Arg(AFromLang), Arg(AToLang), Arg(ADict));
  });
}

// The engine keeps the host's function and language; the answer is true whatever happens.
KALVOR_EXPORT TKalvorBool KALVOR_STDCALL SetProgressCallback(TKalvorProgressCallback ACallback,
                                                             int32_t ALang) {
  Guarded<bool>(false, [&](TKalvorAIEngine& AEngine) {
    TExternalProgressCallback callback;
    if (ACallback)
      callback = [ACallback](int32_t APos, int32_t AMax, const std::u16string& ATitle) {
        ACallback(APos, AMax, ATitle.c_str());
      };
    return AEngine.SetProgressCallback(std::move(callback), ALang);
  });
  return kKalvorTrue;
}
