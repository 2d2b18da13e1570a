// info and models: a diagnosis of the setup, one finding a line, and the installed models.
#include "HostCommands.h"
#include "KalvorVersion.h"
#include "ServerProbe.h"

#include "kalvor/settings/KeepAliveSetting.h"
#include "platform/Process.h"
#include "platform/RegistryWriter.h"
#include "platform/Utf16.h"

#include <algorithm>

namespace kalvor::host {

namespace {

// Pads the label and its colon to 21 columns so that the findings line up; a longer label still
// gets one space. "kalvor-host version:" has 20 characters and just fits.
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

// The host and port an address names: "models.example:11434" of "http://models.example:11434/api".
std::string HostAndPort(const std::string& AURL) {
  // Without a scheme the whole text is taken as host, port and path.
  const size_t start = AURL.find("://");
  const std::string rest = start == std::string::npos ? AURL : AURL.substr(start + 3);
  // When there is no slash, find gives npos and substr keeps everything that is left.
  return rest.substr(0, rest.find('/'));
}

// What to do when the listing failed; AProcessFound as for NextStep.
std::string ListingNextStep(const TServerSettings& ASettings, const std::string& AImage,
                            std::optional<bool> AProcessFound, const TListing& AListing,
                            const std::string& ADownloadPage) {
  const TServerAddress& address = ASettings.Address;
  const std::string url = Text(address.BaseURL);
  const std::string source = Text(ServerAddressSourceName(address.Source));
  const std::string failure = Text(AListing.Failure.Text);
  const bool openAi = ASettings.Api.Kind == TServerApiKind::OpenAi;
  // A case either returns its own advice or breaks out to the part below, which is for an address
  // where nothing answers: a timeout, or a refusal whose text names no failed name lookup.
  switch (AListing.Failure.Kind) {
  case TFailureKind::KeyRefused: {
    const bool fromVariable = ASettings.ApiKey.Source == TApiKeySource::Environment;
    // Left empty where there is no user registry, so that the advice falls back to the variable
    // instead of naming a command that cannot store anything.
    const std::string store = HasUserRegistry() ? "kalvor-host set-key < FILE" : "";
    if (!ASettings.ApiKey.IsSet())
      return "the server at " + url + " wants an API key: " +
             (store.empty() ? "set it in KALVOR_API_KEY"
                            : "store it with " + store + ", or set KALVOR_API_KEY") +
             ".";
    // A key from the environment comes before a stored one, so for a refused key from there the
    // advice is to change the variable; storing another would have no effect while it is set.
    return "the server at " + url + " refused the API key: " +
           (fromVariable || store.empty()
                ? "set the right one in KALVOR_API_KEY"
                : "store the right one with " + store + " (or remove it: kalvor-host clear-key)") +
           ".";
  }
  case TFailureKind::HTTPStatus:
    if (AListing.Status == 404) {
      const std::string suffix = openAi ? "/v1" : "/api";
      return "the server at " + HostAndPort(url) + " has no model list at " + url + "/" +
             Text(ListingResource(ASettings)) + ": check the path of the address in " + source +
             " (the plug-in adds " + suffix + " itself; a server at the root is written " +
             "without a path, as in " + url.substr(0, url.find("://") + 3) + HostAndPort(url) +
             ").";
    }
    return "the server at " + url + " answered with an error (" + failure +
           "): check that the address in " + source + " names the model server.";
  case TFailureKind::TLS:
    // An http address uses no TLS of its own, so in that case the failure is put down to the
    // proxy.
    if (url.rfind("https://", 0) == 0)
      return "the server at " + HostAndPort(url) +
             " does not answer over TLS: if it is a plain HTTP server, write the address in " +
             source + " with http:// instead of https://; else check its certificate.";
    return "the connection to " + url + " failed in TLS: check the proxy setting.";
  case TFailureKind::Refused:
    // The failure kind does not tell a failed name lookup from a refused connection, so the words
    // of the text decide. If that wording changes, these two cases quietly turn into the general
    // advice below.
    if (failure.find("resolve host") != std::string::npos)
      return "the host name in " + url + " is not known here: check its spelling in " + source +
             " (and the network's name service).";
    if (failure.find("resolve proxy") != std::string::npos)
      return "the proxy's host name is not known here: check it in " +
             Text(ProxySourceName(ASettings.Proxy.Source)) + ".";
    break;
  case TFailureKind::Cancelled:
    // This text is not empty, so RunInfo still ends with 1 and does not report a working setup.
    return "none: the check was cancelled.";
  case TFailureKind::TimedOut:
    break;
  default:
    return "the server at " + url + " did not answer with a model list (" + failure +
           "): check that the address in " + source + " names the model server.";
  }
  // Nothing answers at the address.
  if (!address.IsLoopback)
    return "make sure the server at " + url +
           " runs and accepts connections from this machine (its listen address, a firewall" +
           (ASettings.Proxy.Kind == TProxyKind::None ? "" : ", the proxy") + ").";
  // Asked before the process test, because RunInfo does not look for a process when the server has
  // this API.
  if (openAi)
    return "start the OpenAI-compatible server on this machine at " + HostAndPort(url) +
           ", or correct the port in " + source + ".";
  // The first half asks whether the check was made, the second what it found; a check that was not
  // made leads to the same advice as a process that was not found.
  if (AProcessFound && *AProcessFound)
    return "the " + AImage + " process runs but nothing answers at " + HostAndPort(url) +
           ": wait until it has started, or check that it listens on that port (the address "
           "is from " +
           source + ").";
  return "start the model server on this machine (\"kalvor serve\"), or install it from " +
         ADownloadPage + ".";
}

// The one thing to do first, or empty when the plug-in can work.
std::string NextStep(const TServerSettings& ASettings, const std::string& AImage,
                     std::optional<bool> AProcessFound, const std::optional<TListing>& AListing,
                     const std::string& ADownloadPage) {
  // The order is the order of repair: unusable settings come first, since no listing is asked for
  // with them, then a failed listing, then what can be wrong although the server answers. The
  // first match wins, so the user gets one step at a time.
  const TServerAddress& address = ASettings.Address;
  if (address.Failure)
    return "correct or remove the server address in " +
           Text(ServerAddressSourceName(address.Source)) + ".";
  if (ASettings.Api.Failure)
    return "correct or remove the server API in " +
           Text(ApiChoiceSourceName(ASettings.Api.Source)) + " (\"kalvor\" or \"openai\").";
  // A bad proxy value matters only for another machine, as this one is reached directly.
  if (!address.IsLoopback && ASettings.Proxy.Failure)
    return "correct or remove the proxy in " + Text(ProxySourceName(ASettings.Proxy.Source)) + ".";
  if (ASettings.ApiKey.Failure)
    return "correct or remove the API key in " + Text(ApiKeySourceName(ASettings.ApiKey.Source)) +
           (ASettings.ApiKey.Source == TApiKeySource::Environment
                ? "."
                : " (kalvor-host set-key < FILE, or kalvor-host clear-key).");
  if (AListing && AListing->Failure)
    return ListingNextStep(ASettings, AImage, AProcessFound, *AListing, ADownloadPage);
  // At this point the listing has not failed, so the server itself works. The process check goes
  // by name, and a server running under another name passes the one and fails the other.
  if (AProcessFound && !*AProcessFound)
    return "the server answers, but no process named " + AImage +
           " runs, so the host application counts the server as not running: run the server "
           "as " +
           AImage + ".";
  if (AListing && AListing->Models.empty())
    return "install a model: \"kalvor-host pull MODEL\" or the plug-in's options page in the "
           "host application.";
  // RunInfo takes the empty text as a working setup and returns 0 for it.
  return {};
}

} // namespace

// Goes on after a bad finding, so that one run shows the whole setup. What was found out is
// collected in processFound and listing, which stay empty when a check was not made, and NextStep
// draws its one conclusion from them at the end.
int RunInfo(TPluginLibrary& L, const TArgs&) {
  const std::string version = L.Version();
  PrintFinding("library", L.File());
  PrintFinding("library version", version.empty() ? "(the file carries no version)" : version);
  PrintFinding("kalvor-host version", KALVOR_VERSION_TEXT);
  PrintFinding("provider", Narrow(L.GetEngineProviderName()) + ", engine type " +
                               std::to_string(L.GetEngineType()));

  // Read once, so that all the findings below and the next step speak of the same values.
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
  // The address has to be usable before IsLoopback is relied on. The note keeps a configured proxy
  // from being suspected when the server is on this machine.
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
  // Stays null unless the process check below is made; the next step then speaks of "the server's
  // web site" instead.
  const char16_t* downloadPage = nullptr;
  const char16_t* message = nullptr;
  std::optional<bool> processFound;
  // Each branch that skips the check says why and leaves processFound empty, so that NextStep does
  // not take an unmade check for a missing process.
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
  // These are the same four conditions that NextStep tests first, so whenever no listing was asked
  // for it has already returned a correction. A condition added here needs its counterpart there,
  // or a setup that was never tried would be reported as working.
  if (address.Failure || (!address.IsLoopback && settings.Proxy.Failure) ||
      settings.ApiKey.Failure || settings.Api.Failure) {
    PrintFinding("model listing", "not asked: the settings above cannot be used");
  } else {
    // This request is made by kalvor-host itself and not through the library, which gives the
    // failure kind and status that ListingNextStep needs.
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
  // Here 1 means that something is left to do, even though the command itself ran to its end; a
  // script can use it as a check of the setup.
  return next.empty() ? 0 : 1;
}

// Prints both lists as the library gives them, without splitting them. An empty list is shown as
// "(none)" and still returns 0, while ListModelsFor treats it as a failure.
int RunModels(TPluginLibrary& L, const TArgs&) {
  if (L.CheckConnection() != kKalvorTrue)
    return ReportFailure(L);
  const std::string ids = Narrow(L.GetSupportedModelIDs());
  const std::string names = Narrow(L.GetSupportedModelNames());
  PrintLine("installed models: " + (ids.empty() ? std::string("(none)") : ids));
  PrintLine("display names:    " + (names.empty() ? std::string("(none)") : names));
  // The answer is the library's own and does not change the exit code.
  PrintLine(std::string("configured:       ") +
            (L.GetIsConfigured() == kKalvorTrue ? "yes" : "no"));
  return 0;
}

} // namespace kalvor::host
