// options, configure, pull and remove: the options page and the install flow, with a progress
// line fed by the library's progress callback; Ctrl-C reaches its cancel export.
#include "Console.h"
#include "HostCommands.h"
#include "OptionsPage.h"
#include "ProgressLine.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

namespace kalvor::host {

namespace {

std::unique_ptr<TProgressLine> gProgress;

TKalvorBool KALVOR_REGISTER_CALL OnProgress(int32_t APos, int32_t AMax, const char16_t* ATitle) {
  if (gProgress)
    gProgress->Report(APos, AMax, ATitle ? Narrow(ATitle) : std::string());
  return kKalvorTrue;
}

// The options page after a listing. ANeedsServer: a server that does not answer ends the command
// here, before any download or deletion would wait for it once more.
bool LoadPage(TPluginLibrary& L, TOptionsPage& APage, bool ANeedsServer = false) {
  if (L.CheckConnection() != kKalvorTrue && ANeedsServer) {
    ReportFailure(L);
    return false;
  }
  if (!ParseOptionsPage(Narrow(L.GetOptsUI(9)), APage)) {
    PrintError("the options page could not be read");
    return false;
  }
  return true;
}

void PrintPage(const TOptionsPage& APage) {
  PrintLine(APage.Title);
  for (size_t i = 0; i < APage.Items.size(); ++i)
    PrintLine(std::string(i < 9 ? " " : "") + std::to_string(i + 1) + ". [" +
              (APage.Items[i].Checked ? "x" : " ") + "] " + APage.Items[i].Text);
  PrintLine(APage.LinkName + " " + APage.Link);
}

std::vector<std::string> CheckedTexts(const TOptionsPage& APage) {
  std::vector<std::string> texts;
  for (const auto& item : APage.Items)
    if (item.Checked)
      texts.push_back(item.Text);
  return texts;
}

std::vector<std::string> InstalledIDs(TPluginLibrary& L) {
  return SplitList(Narrow(L.GetSupportedModelIDs()));
}

void PrintInstalled(TPluginLibrary& L) {
  PrintLine("installed models: " + JoinList(InstalledIDs(L)));
}

// Hands the choice to the engine and runs the install flow with the progress line; the flow's
// result, with the library's error text in AError.
bool Install(TPluginLibrary& L, const std::vector<std::string>& ASelection, std::string& AError) {
  const std::u16string values = Wide(ValuesText(ASelection));
  L.SetOptsValues(values.c_str());
  gProgress = std::make_unique<TProgressLine>(IsConsole(TStream::Err));
  L.SetProgressCallback(&OnProgress, 9);
  const TKalvorBool result = L.ConfigurePython();
  L.SetProgressCallback(nullptr, 9);
  gProgress->Finish();
  gProgress.reset();
  AError = Narrow(L.GetLastEngineError());
  return result == kKalvorTrue && AError.empty();
}

int Cancelled(TPluginLibrary& L) {
  SayCancelled("cancelled by Ctrl-C: what was not finished is not installed or removed.");
  PrintInstalled(L);
  return kExitInterrupted;
}

int Apply(TPluginLibrary& L, const std::vector<std::string>& ASelection) {
  std::string error;
  const bool done = Install(L, ASelection, error);
  if (WasInterrupted())
    return Cancelled(L);
  if (!done) {
    PrintError(error.empty() ? "(no error text)" : error);
    return kExitFailed;
  }
  PrintInstalled(L);
  return 0;
}

int NeedsModels(const TArgs& AArgs) {
  if (AArgs.empty())
    return UsageError("name at least one model");
  if (const auto option = UnknownOption(AArgs))
    return OptionError(*option, {});
  return 0;
}

} // namespace

int RunOptions(TPluginLibrary& L, const TArgs&) {
  TOptionsPage page;
  if (!LoadPage(L, page))
    return kExitFailed;
  PrintPage(page);
  return 0;
}

int RunConfigure(TPluginLibrary& L, const TArgs&) {
  TOptionsPage page;
  if (!LoadPage(L, page))
    return kExitFailed;
  for (;;) {
    PrintPage(page);
    WriteText(TStream::Out, "Numbers to check or uncheck, Enter to install, q to quit: ");
    std::string line;
    bool read = false;
    {
      const TInputWait waiting;
      read = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!read || line == "q" || WasInterrupted())
      return WasInterrupted() ? kExitInterrupted : 0;
    if (line.empty())
      break;
    std::stringstream numbers(line);
    for (size_t number; numbers >> number;)
      if (number >= 1 && number <= page.Items.size())
        page.Items[number - 1].Checked = !page.Items[number - 1].Checked;
  }
  return Apply(L, CheckedTexts(page));
}

// Everything installed stays selected; the named models are added.
int RunPull(TPluginLibrary& L, const TArgs& AArgs) {
  if (const int code = NeedsModels(AArgs))
    return code;
  TOptionsPage page;
  if (!LoadPage(L, page, true))
    return kExitFailed;
  std::vector<std::string> selection = CheckedTexts(page);
  selection.insert(selection.end(), AArgs.begin(), AArgs.end());
  return Apply(L, selection);
}

// Everything installed stays selected except the named models (by id or display name). Done when
// every model named is gone, whatever is left.
int RunRemove(TPluginLibrary& L, const TArgs& AArgs) {
  if (const int code = NeedsModels(AArgs))
    return code;
  TOptionsPage page;
  if (!LoadPage(L, page, true))
    return kExitFailed;
  const std::vector<std::string> ids = InstalledIDs(L);
  const std::vector<std::string> names = SplitList(Narrow(L.GetSupportedModelNames()));
  std::vector<std::string> removedIDs, removedNames, missing;
  for (const std::string& wanted : AArgs) {
    const std::optional<std::string> id = FindInstalledModel(ids, names, wanted);
    if (!id) {
      missing.push_back(wanted);
      continue;
    }
    const size_t at = std::find(ids.begin(), ids.end(), *id) - ids.begin();
    removedIDs.push_back(*id);
    removedNames.push_back(at < names.size() ? names[at] : *id);
  }
  if (!missing.empty()) {
    PrintError((missing.size() == 1 ? "this model is not installed: "
                                    : "these models are not installed: ") +
               JoinList(missing) + "; nothing was removed. Installed models: " + JoinList(ids) +
               ".");
    return kExitFailed;
  }
  std::vector<std::string> selection;
  for (const std::string& text : CheckedTexts(page))
    if (std::find(removedNames.begin(), removedNames.end(), text) == removedNames.end())
      selection.push_back(text);
  std::string error;
  const bool done = Install(L, selection, error);
  if (WasInterrupted())
    return Cancelled(L);
  // The flow also says when nothing is left selected; for a removal that is no failure.
  L.CheckConnection();
  const std::vector<std::string> left = InstalledIDs(L);
  std::vector<std::string> kept;
  for (const std::string& id : removedIDs)
    if (std::find(left.begin(), left.end(), id) != left.end())
      kept.push_back(id);
  if (!kept.empty()) {
    PrintError("not removed: " + JoinList(kept) + (error.empty() ? "" : ": " + error));
    PrintInstalled(L);
    return kExitFailed;
  }
  PrintLine("removed: " + JoinList(removedIDs));
  if (!done && !selection.empty() && !error.empty())
    PrintError(error);
  PrintInstalled(L);
  return !done && !selection.empty() && !error.empty() ? kExitFailed : 0;
}

} // namespace kalvor::host
