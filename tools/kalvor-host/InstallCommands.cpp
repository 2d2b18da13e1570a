// options, configure, pull and remove: the options page and the install flow, with a progress
// bar fed by the library's progress callback and Ctrl-C mapped to its cancel export.
#include "HostCommands.h"
#include "Interrupt.h"
#include "OptionsPage.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace kalvor::host {

namespace {

TPluginLibrary* gLibrary = nullptr;
// Set by Ctrl-C: the library reports a cancel as no failure, but the user must hear of it.
volatile std::sig_atomic_t gInterrupted = 0;

// The exit code of a program ended by Ctrl-C, as shells report it.
constexpr int kInterruptedExitCode = 130;

void CancelInstall() {
  gInterrupted = 1;
  if (gLibrary)
    gLibrary->CancelConfigurationTask();
}

TKalvorBool KALVOR_REGISTER_CALL OnProgress(int32_t APos, int32_t AMax, const char16_t* ATitle) {
  const std::string title = Narrow(ATitle);
  if (AMax <= 0) {
    if (!title.empty())
      std::printf("\n%s\n", title.c_str());
  } else {
    const int width = 30;
    const int filled = std::clamp(APos * width / AMax, 0, width);
    std::printf("\r[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
                std::string(width - filled, '.').c_str(), APos * 100 / AMax, title.c_str());
  }
  std::fflush(stdout);
  return kKalvorTrue;
}

bool LoadPage(TPluginLibrary& L, TOptionsPage& APage) {
  L.CheckConnection();
  if (!ParseOptionsPage(Narrow(L.GetOptsUI(9)), APage)) {
    std::fprintf(stderr, "error: the options page could not be read\n");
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

// Hands the choice to the engine and runs the install flow with the progress bar.
int Apply(TPluginLibrary& L, const std::vector<std::string>& ASelection) {
  const std::u16string values = Wide(ValuesText(ASelection));
  L.SetOptsValues(values.c_str());
  gLibrary = &L;
  gInterrupted = 0;
  L.SetProgressCallback(&OnProgress, 9);
  InstallInterruptHandler(&CancelInstall);
  const TKalvorBool result = L.ConfigurePython();
  RemoveInterruptHandler();
  L.SetProgressCallback(nullptr, 9);
  gLibrary = nullptr;
  std::printf("\n");
  if (gInterrupted) {
    std::fprintf(stderr, "cancelled by Ctrl-C: what was not finished is not installed or "
                         "removed.\n");
    PrintLine("installed models: " + Narrow(L.GetSupportedModelIDs()));
    return kInterruptedExitCode;
  }
  const std::string error = Narrow(L.GetLastEngineError());
  if (result != kKalvorTrue || !error.empty()) {
    std::fprintf(stderr, "error: %s\n", error.empty() ? "(no error text)" : error.c_str());
    return 1;
  }
  PrintLine("installed models: " + Narrow(L.GetSupportedModelIDs()));
  return 0;
}

std::vector<std::string> SplitList(const std::string& AText) {
  std::vector<std::string> parts;
  std::stringstream in(AText);
  for (std::string part; std::getline(in, part, ',');)
    parts.push_back(part);
  return parts;
}

} // namespace

int RunOptions(TPluginLibrary& L, const TArgs&) {
  TOptionsPage page;
  if (!LoadPage(L, page))
    return 1;
  PrintPage(page);
  return 0;
}

int RunConfigure(TPluginLibrary& L, const TArgs&) {
  TOptionsPage page;
  if (!LoadPage(L, page))
    return 1;
  for (;;) {
    PrintPage(page);
    std::printf("Numbers to check or uncheck, Enter to install, q to quit: ");
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line) || line == "q")
      return 0;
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
  if (AArgs.empty())
    return 2;
  TOptionsPage page;
  if (!LoadPage(L, page))
    return 1;
  std::vector<std::string> selection = CheckedTexts(page);
  selection.insert(selection.end(), AArgs.begin(), AArgs.end());
  return Apply(L, selection);
}

// Everything installed stays selected except the named models (by id or display name).
int RunRemove(TPluginLibrary& L, const TArgs& AArgs) {
  if (AArgs.empty())
    return 2;
  TOptionsPage page;
  if (!LoadPage(L, page))
    return 1;
  const auto ids = SplitList(Narrow(L.GetSupportedModelIDs()));
  const auto names = SplitList(Narrow(L.GetSupportedModelNames()));
  std::vector<std::string> removed;
  for (const std::string& wanted : AArgs)
    for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
      if (ids[i] == wanted || ids[i] == wanted + ":latest" || names[i] == wanted)
        removed.push_back(names[i]);
  if (removed.empty()) {
    std::fprintf(stderr, "error: not installed\n");
    return 1;
  }
  std::vector<std::string> selection;
  for (const std::string& text : CheckedTexts(page))
    if (std::find(removed.begin(), removed.end(), text) == removed.end())
      selection.push_back(text);
  return Apply(L, selection);
}

} // namespace kalvor::host
