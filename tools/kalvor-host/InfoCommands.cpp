// info and models: a diagnosis of the setup, one finding a line, and the installed models.
#include "HostCommands.h"
#include "KalvorVersion.h"
#include "ServerProbe.h"

#include "kalvor/KeepAliveSetting.h"
#include "platform/Process.h"
#include "platform/Utf16.h"

#include <algorithm>

namespace kalvor::host {

namespace {

void PrintFinding(const char* ALabel, const std::string& AText) {
  std::string label = std::string(ALabel) + ":";
  label.resize(std::max<size_t>(label.size() + 1, 21), ' ');
  PrintLine(label + AText);
}

std::string Text(const std::u16string& AText) {
  return Utf16ToUtf8(AText);
}

std::string JoinModels(const std::vector<std::u16string>& AModels) {
  std::string list;
  for (const std::u16string& model : AModels)
    list += (list.empty() ? "" : ", ") + Text(model);
  return list;
}

// The one thing to do first, or empty when the plug-in can work.
std::string NextStep(const TServerSettings& ASettings, const std::string& AImage,
                     std::optional<bool> AProcessFound, const std::optional<TListing>& AListing,
                     const std::string& ADownloadPage) {
  const TServerAddress& address = ASettings.Address;
  if (address.Failure)
    return "correct or remove the server address in " +
           Text(ServerAddressSourceName(address.Source)) + ".";
  if (ASettings.Api.Failure)
    return "correct or remove the server API in " +
           Text(ApiChoiceSourceName(ASettings.Api.Source)) + " (\"kalvor\" or \"openai\").";
  if (!address.IsLoopback && ASettings.Proxy.Failure)
    return "correct or remove the proxy in " + Text(ProxySourceName(ASettings.Proxy.Source)) + ".";
  if (ASettings.ApiKey.Failure)
    return "correct or remove the API key in " + Text(ApiKeySourceName(ASettings.ApiKey.Source)) +
           (ASettings.ApiKey.Source == TApiKeySource::Environment
                ? "."
                : " (kalvor-host set-key < FILE, or kalvor-host clear-key).");
  const std::string url = Text(address.BaseURL);
  if (AListing && AListing->Failure) {
    if (!address.IsLoopback)
      return "make sure the server at " + url +
             " runs and accepts connections from this machine (its listen address, a firewall" +
             (ASettings.Proxy.Kind == TProxyKind::None ? "" : ", the proxy") + ").";
    if (AProcessFound && *AProcessFound)
      return "the " + AImage + " process runs but does not answer at " + url +
             ": wait until it has started, or restart it.";
    return "start the model server on this machine (\"kalvor serve\"), or install it from " +
           ADownloadPage + ".";
  }
  if (AProcessFound && !*AProcessFound)
    return "the server answers, but no process named " + AImage +
           " runs, so the host application counts the server as not running: run the server "
           "as " +
           AImage + ".";
  if (AListing && AListing->Models.empty())
    return "install a model: \"kalvor-host pull MODEL\" or the plug-in's options page in the "
           "host application.";
  return {};
}

} // namespace

int RunInfo(TPluginLibrary& L, const TArgs&) {
  const std::string version = L.Version();
  PrintFinding("library", L.File());
  PrintFinding("library version", version.empty() ? "(the file carries no version)" : version);
  PrintFinding("kalvor-host version", KALVOR_VERSION_TEXT);
  PrintFinding("provider", Narrow(L.GetEngineProviderName()) + ", engine type " +
                               std::to_string(L.GetEngineType()));

  const TServerSettings settings = ReadServerSettings();
  const TServerAddress& address = settings.Address;
  PrintFinding("server address",
               address.Failure ? Text(address.Failure.Text)
                               : Text(address.BaseURL) + " (from " +
                                     Text(ServerAddressSourceName(address.Source)) + "), " +
                                     (address.IsLoopback ? "this machine" : "another machine"));
  PrintFinding("server API", settings.Api.Failure
                                 ? Text(settings.Api.Failure.Text)
                                 : Text(ApiKindText(settings.Api.Kind)) + " (from " +
                                       Text(ApiChoiceSourceName(settings.Api.Source)) + ")");
  // A value that cannot be used stops requests only to a server elsewhere; here it is only shown.
  std::string proxy = Text(ProxySettingText(settings.Proxy));
  if (!settings.Proxy.Failure)
    proxy += settings.Proxy.Kind == TProxyKind::None
                 ? std::string()
                 : " (from " + Text(ProxySourceName(settings.Proxy.Source)) + ")";
  if (address.IsLoopback && !address.Failure && settings.Proxy.Kind != TProxyKind::None)
    proxy += "; not used: this machine is always reached directly";
  PrintFinding("proxy", proxy);
  // Whether a key is set and where from; the key itself is never shown.
  std::string apiKey = Text(ApiKeySettingText(settings.ApiKey));
  if (KeyGoesOverPlainHttp(settings))
    apiKey += "; warning: it goes over plain http to another machine, readable on the way: use "
              "an https address";
  PrintFinding("api key", apiKey);
  // Sent by the library with every request that runs a model on the server's own API.
  PrintFinding("keep-alive", Text(KeepAliveSettingText(ReadKeepAliveSetting())));

  // The library's own process check: only for this machine, whose processes it can see.
  const std::string image = Text(ExecutableImageName(u"kalvor"));
  const char16_t* downloadPage = nullptr;
  const char16_t* message = nullptr;
  std::optional<bool> processFound;
  if (address.Failure)
    PrintFinding("server process", "not checked: the address cannot be used");
  else if (settings.Api.Failure)
    PrintFinding("server process", "not checked: the server API cannot be used");
  else if (!address.IsLoopback)
    PrintFinding("server process", "not checked: the server is on another machine");
  else if (settings.Api.Kind == TServerApiKind::OpenAi)
    PrintFinding("server process", "not checked: a server of this API is known by its answers");
  else {
    processFound = L.GetIsNeededAppInstalled(9, &downloadPage, &message) == kKalvorTrue;
    PrintFinding("server process", *processFound ? image + " runs on this machine"
                                                 : "no process named " + image +
                                                       " runs on this machine (the check is "
                                                       "by that name)");
  }

  std::optional<TListing> listing;
  if (address.Failure || (!address.IsLoopback && settings.Proxy.Failure) ||
      settings.ApiKey.Failure || settings.Api.Failure) {
    PrintFinding("model listing", "not asked: the settings above cannot be used");
  } else {
    listing = AskForListing(settings);
    PrintFinding("model listing", listing->Failure ? "failed: " + Text(listing->Failure.Text)
                                                   : "answered at " + Text(address.BaseURL) + "/" +
                                                         Text(ListingResource(settings)));
    if (!listing->Failure)
      PrintFinding("installed models",
                   listing->Models.empty() ? "(none)" : JoinModels(listing->Models));
  }
  const std::string next = NextStep(settings, image, processFound, listing,
                                    downloadPage ? Narrow(downloadPage) : "the server's web site");
  PrintFinding("next step",
               next.empty() ? "none: the plug-in can reach the server and its models" : next);
  return next.empty() ? 0 : 1;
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
