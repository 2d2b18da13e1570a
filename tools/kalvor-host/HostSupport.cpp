/*
 * Shared helpers for the kalvor-host commands: text conversion and output, taking options out of
 * the argument list, reading the text to work on, and matching a wanted model against the
 * installed ones. TakeOption and TakeFlag remove what they match, so the list that remains can be
 * checked with UnknownOption and then read as plain arguments. The readers and ListModelsFor print
 * their own error, and the caller only passes on the exit code. Two atomics are shared with the
 * interrupt handling: the count of waits for input and the flag that lets the cancelled sentence
 * out once per process.
 */
#include "HostCommands.h"

#include "Console.h"
#include "ServerProbe.h"

#include "kalvor/models/LatestTag.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>

namespace kalvor::host {

namespace {

// Far above any text a translator hands over at once; the library has limits of its own.
constexpr size_t kMaxInputBytes = 64 * 1024 * 1024;

// Checks by a round trip: a malformed sequence that the conversion to UTF-16 replaces or drops
// does not come back as the same bytes.
bool IsUtf8(std::string_view AText) {
  return Utf16ToUtf8(Utf8ToUtf16(AText)) == AText;
}

} // namespace

std::u16string Wide(const std::string& AText) {
  return Utf8ToUtf16(AText);
}

// Null becomes visible text because a string_view cannot be built from a null pointer; a caller
// that tests the result for empty does not catch null this way.
std::string Narrow(const char16_t* AText) {
  return AText ? Utf16ToUtf8(std::u16string_view(AText)) : std::string("(null)");
}

void PrintLine(const std::string& AText) {
  WriteText(TStream::Out, AText + "\n");
}

void PrintError(const std::string& AText) {
  WriteText(TStream::Err, "error: " + AText + "\n");
}

int UsageError(const std::string& AText) {
  WriteText(TStream::Err, "kalvor-host: " + AText + "\n");
  return kExitUsage;
}

// The exchange returns the old value, so even with several threads one caller writes; later calls
// are silent, also with another sentence.
void SayCancelled(const std::string& ASentence) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    WriteText(TStream::Err, ASentence + "\n");
}

int ReportFailure(TPluginLibrary& ALibrary, bool ANameServer) {
  // A request cut short by Ctrl-C is reported as cancelled, once, by the caller.
  if (WasInterrupted())
    return kExitInterrupted;
  // The library's words for a failed request do not always say where it went; the address in
  // use is the one the library read with the same settings.
  const std::u16string text = Wide(Narrow(ALibrary.GetLastEngineError()));
  const std::string error =
      Utf16ToUtf8(ANameServer ? NamingServer(text, ReadServerSettings().Address.BaseURL) : text);
  PrintError(error.empty() ? "(no error text)" : error);
  return kExitFailed;
}

// Takes the first match only. {"--file", "a.txt", "x"} gives "a.txt" and leaves {"x"}; {"x",
// "--file"} gives the default and stays as it is, so that OptionError can report the missing
// value.
std::string TakeOption(TArgs& AArgs, const std::string& AName, const std::string& ADefault) {
  const auto at = std::find(AArgs.begin(), AArgs.end(), AName);
  if (at == AArgs.end() || at + 1 == AArgs.end())
    return ADefault;
  // Copied before the erase, which destroys the element and invalidates the iterator.
  std::string value = *(at + 1);
  AArgs.erase(at, at + 2);
  return value;
}

bool TakeFlag(TArgs& AArgs, const std::string& AName) {
  const auto at = std::find(AArgs.begin(), AArgs.end(), AName);
  if (at == AArgs.end())
    return false;
  AArgs.erase(at);
  return true;
}

// A lone "-" is let through by the size test, since it stands for standard input.
std::optional<std::string> UnknownOption(const TArgs& AArgs) {
  // "-5 degrees" is a text; "-x" and "--x" are options.
  for (const std::string& arg : AArgs)
    if (arg.size() > 1 && arg[0] == '-' &&
        (arg[1] == '-' || (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z')))
      return arg;
  return std::nullopt;
}

int OptionError(const std::string& AOption, const std::vector<std::string>& AKnown) {
  if (std::find(AKnown.begin(), AKnown.end(), AOption) != AKnown.end())
    return UsageError("the option " + AOption + " needs a value after it");
  return UsageError("unknown option \"" + AOption + "\"");
}

namespace {
// A count instead of a flag, so that overlapping waits can end one by one.
std::atomic<int> gInputWaits{0};
} // namespace

TInputWait::TInputWait() {
  // The count first: an interrupt from now on sees it, and one before it is seen here.
  ++gInputWaits;
  if (WasInterrupted()) {
    SayCancelled("cancelled by Ctrl-C.");
    // Ends the process at once, without destructors or exit handlers, so the read this object
    // guards never starts.
    std::_Exit(kExitInterrupted);
  }
}

TInputWait::~TInputWait() {
  --gInputWaits;
}

bool IsWaitingForInput() {
  return gInputWaits > 0;
}

std::optional<std::string> ReadUtf8Source(const std::string& APath) {
  std::string error;
  std::optional<std::string> bytes;
  if (APath == "-") {
    // Lives only for the read itself; the checks below are no longer a wait for input.
    const TInputWait waiting;
    bytes = ReadInputBytes(kMaxInputBytes, error);
  } else {
    bytes = ReadFileBytes(APath, kMaxInputBytes, error);
  }
  const std::string what = APath == "-" ? "standard input" : "the file \"" + APath + "\"";
  if (!bytes) {
    PrintError(what + " cannot be read: " + error + ".");
    return std::nullopt;
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // substr stops at the end of the text, so input shorter than the three bytes of the mark simply
  // does not match.
  if (std::string_view(*bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    bytes->erase(0, kByteOrderMark.size());
  if (!IsUtf8(*bytes)) {
    PrintError(what + " is not UTF-8 text: save it as UTF-8 (in Notepad: Save as, Encoding "
                      "UTF-8) and try again.");
    return std::nullopt;
  }
  return bytes;
}

// AExitCode has a meaning only when the result is empty: it is set ahead of each step that can
// fail and is not reset on success.
std::optional<std::string> ReadTextInput(const TArgs& AArgs, const std::string& AFile,
                                         int& AExitCode) {
  AExitCode = kExitUsage;
  if (!AFile.empty()) {
    if (!AArgs.empty()) {
      UsageError("give the text either as an argument or with --file, not both");
      return std::nullopt;
    }
    AExitCode = kExitFailed;
    return ReadUtf8Source(AFile);
  }
  if (AArgs.size() != 1) {
    UsageError(AArgs.empty() ? "the text is missing (an argument, - for standard input, or "
                               "--file PATH)"
                             : "one text only; put it in quotes (\"...\") when it has spaces");
    return std::nullopt;
  }
  if (AArgs[0] == "-") {
    AExitCode = kExitFailed;
    return ReadUtf8Source("-");
  }
  return AArgs[0];
}

// Empty parts between commas are kept, which keeps ids and names paired by index: "a,,b" gives
// three parts. Empty text gives none, and a comma at the end adds none.
std::vector<std::string> SplitList(const std::string& AText) {
  std::vector<std::string> parts;
  std::stringstream in(AText);
  for (std::string part; std::getline(in, part, ',');)
    parts.push_back(part);
  return parts;
}

std::string JoinList(const std::vector<std::string>& AItems) {
  std::string list;
  for (const std::string& item : AItems)
    list += (list.empty() ? "" : ", ") + item;
  return list.empty() ? "(none)" : list;
}

std::optional<std::string> FindInstalledModel(const std::vector<std::string>& AIDs,
                                              const std::vector<std::string>& ANames,
                                              const std::string& AWanted) {
  for (size_t i = 0; i < AIDs.size(); ++i)
    if (AIDs[i] == AWanted || AIDs[i] == AWanted + std::string(kLatestTagUtf8) ||
        (i < ANames.size() && ANames[i] == AWanted))
      return AIDs[i];
  // A name with a colon already states its tag, so it has to match in full above.
  if (AWanted.find(':') != std::string::npos)
    return std::nullopt;
  // "qwen2.5" for "qwen2.5:7b", when that is the only tag of it installed.
  std::optional<std::string> only;
  // The colon in the prefix keeps "qwen2" from matching "qwen2.5:7b".
  for (const std::string& id : AIDs)
    if (id.rfind(AWanted + ":", 0) == 0) {
      // With "qwen2.5:7b" and "qwen2.5:14b" both installed, "qwen2.5" is ambiguous and counts as
      // not found.
      if (only)
        return std::nullopt;
      only = id;
    }
  return only;
}

// Returns 0 when the command can go on, with AModel replaced by the full installed id. An empty
// AModel asks only that some model is installed.
int ListModelsFor(TPluginLibrary& L, std::string& AModel) {
  if (L.CheckConnection() != kKalvorTrue)
    return ReportFailure(L);
  const std::vector<std::string> ids = SplitList(Narrow(L.GetSupportedModelIDs()));
  const std::vector<std::string> names = SplitList(Narrow(L.GetSupportedModelNames()));
  if (ids.empty()) {
    // The library counts a listing it could not read as empty; the reason is asked for here.
    const TListing listing = AskForListing(ReadServerSettings());
    if (listing.Failure) {
      PrintError(Utf16ToUtf8(listing.Failure.Text));
      return WasInterrupted() ? kExitInterrupted : kExitFailed;
    }
    PrintError("no model is installed on the server: install one with \"kalvor-host pull "
               "MODEL\" (\"kalvor-host options\" lists those on offer).");
    return kExitFailed;
  }
  if (AModel.empty())
    return 0;
  const std::optional<std::string> id = FindInstalledModel(ids, names, AModel);
  if (!id) {
    PrintError("the model \"" + AModel + "\" is not installed; installed models: " + JoinList(ids) +
               ".");
    return kExitFailed;
  }
  AModel = *id;
  return 0;
}

} // namespace kalvor::host
