// The commands of kalvor-host. Each prints what the engine answers through the library's exports
// and returns the process exit code (0 success, 1 the engine reported a failure, 2 usage).
#pragma once

#include "PluginLibrary.h"

#include <string>
#include <vector>

namespace kalvor::host {

using TArgs = std::vector<std::string>;

struct TCommand {
  const char* Name;
  const char* Usage;
  int (*Run)(TPluginLibrary& ALibrary, const TArgs& AArgs);
  bool UsesLibrary = true; // false: Run gets a library that is not loaded
};

const std::vector<TCommand>& Commands();

// Shared helpers for the commands.
std::u16string Wide(const std::string& AText);
std::string Narrow(const char16_t* AText);
void PrintLine(const std::string& AText);
int ReportFailure(TPluginLibrary& ALibrary);
// Value of "--name VALUE" in AArgs (and removes both), or ADefault.
std::string TakeOption(TArgs& AArgs, const std::string& AName, const std::string& ADefault = "");
bool TakeFlag(TArgs& AArgs, const std::string& AName);

int RunInfo(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunModels(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunGenerate(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunChat(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunTranslate(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunOptions(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunConfigure(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunPull(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunRemove(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunSetKey(TPluginLibrary& ALibrary, const TArgs& AArgs);
int RunClearKey(TPluginLibrary& ALibrary, const TArgs& AArgs);

} // namespace kalvor::host
