// info and models: what the engine says about itself and about the installed models.
#include "HostCommands.h"
#include "KalvorVersion.h"

namespace kalvor::host {

namespace {

const char* YesNo(TKalvorBool AValue) {
  return AValue == kKalvorTrue ? "yes" : AValue == kKalvorFalse ? "no" : "INVALID TRUTH VALUE";
}

} // namespace

int RunInfo(TPluginLibrary& L, const TArgs&) {
  PrintLine("kalvor-host version: " KALVOR_VERSION_TEXT);
  PrintLine("provider:            " + Narrow(L.GetEngineProviderName()));
  PrintLine("engine type:         " + std::to_string(L.GetEngineType()));
  PrintLine("description:         " + Narrow(L.GetEngineDescription(9)));
  PrintLine("home page:           " + Narrow(L.GetEngineProviderWebURL()));
  PrintLine("documentation:       " + Narrow(L.GetEngineProviderHelpURL()));
  PrintLine(std::string("local:               ") + YesNo(L.GetIsLocal()));
  PrintLine(std::string("needs API key:       ") + YesNo(L.GetNeedsAPIKey()));
  PrintLine(std::string("external auth:       ") + YesNo(L.GetHasExtAuth()));
  PrintLine(std::string("custom instructions: ") + YesNo(L.GetSupportsCustomInstructions()));
  PrintLine(std::string("ignored words:       ") + YesNo(L.GetSupportsIgnoredWords()));
  PrintLine(std::string("glossaries:          ") + YesNo(L.GetSupportsGlossaries()));
  PrintLine(std::string("model selection:     ") + YesNo(L.GetSupportsTranslationModelSelection()));
  const char16_t* uri = nullptr;
  const char16_t* message = nullptr;
  const TKalvorBool running = L.GetIsNeededAppInstalled(9, &uri, &message);
  PrintLine(std::string("server running:      ") + YesNo(running));
  PrintLine("download page:       " + Narrow(uri));
  if (running != kKalvorTrue)
    PrintLine("note:                " + Narrow(message));
  return 0;
}

int RunModels(TPluginLibrary& L, const TArgs&) {
  if (L.CheckConnection() != kKalvorTrue)
    return ReportFailure(L);
  const std::string ids = Narrow(L.GetSupportedModelIDs());
  const std::string names = Narrow(L.GetSupportedModelNames());
  PrintLine("installed models: " + (ids.empty() ? std::string("(none)") : ids));
  PrintLine("display names:    " + (names.empty() ? std::string("(none)") : names));
  PrintLine(std::string("configured:       ") +
            (L.GetIsConfigured() == kKalvorTrue ? "yes" : "no"));
  return 0;
}

} // namespace kalvor::host
