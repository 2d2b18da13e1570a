// The commands of kalvor-host. Each prints what the engine answers through the library's exports
// and returns the process exit code: 0 done, 1 failed, 2 usage, 130 cancelled by Ctrl-C.
#pragma once

#include "PluginLibrary.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvor::host {

using TArgs = std::vector<std::string>;

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The exit code of a program ended by Ctrl-C, as shells report it.
inline constexpr int kExitInterrupted = 130;

struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Summary;
  int (*Run)(TPluginLibrary& ALibrary, const TArgs& AArgs);
  bool UsesLibrary = true; // false: Run gets a library that is not loaded
};

const std::vector<TCommand>& Commands();

// Shared helpers for the commands.
std::u16string Wide(const std::string& AText);
std::string Narrow(const char16_t* AText);
// One line on standard output; PrintError "error: TEXT" on standard error.
void PrintLine(const std::string& AText);
void PrintError(const std::string& AText);
// "kalvor-host: TEXT" on standard error; returns the usage exit code (the caller adds the usage).
int UsageError(const std::string& AText);
// The library's error text after a failed call; ANameServer: the call was a request to the server
// (not a check of the settings or of the process), and the text names the server it went to.
int ReportFailure(TPluginLibrary& ALibrary, bool ANameServer = false);
// Value of "--name VALUE" in AArgs (and removes both), or ADefault. An option without its value
// stays in AArgs, for UnknownOption to name.
std::string TakeOption(TArgs& AArgs, const std::string& AName, const std::string& ADefault = "");
bool TakeFlag(TArgs& AArgs, const std::string& AName);
// The first argument left that looks like an option ("-x", "--x"; not "-" alone or "-5"), or
// nullopt.
std::optional<std::string> UnknownOption(const TArgs& AArgs);
// UsageError for an option left in AArgs: unknown, or one of AKnown without its value.
int OptionError(const std::string& AOption, const std::vector<std::string>& AKnown);

// The text a command works on, UTF-8 with or without a byte order mark: from the file AFile when
// set, from standard input when the one argument is "-", else the argument itself. On failure the
// reason is printed and AExitCode set.
std::optional<std::string> ReadTextInput(const TArgs& AArgs, const std::string& AFile,
                                         int& AExitCode);
// The bytes of a file or of standard input ("-") as UTF-8 text; nullopt after printing why not.
std::optional<std::string> ReadUtf8Source(const std::string& APath);

// Lists the installed models through the library (as the host application's first call does)
// and turns AModel, when set, into the id of an installed model. Prints why not and returns the
// exit code on failure, 0 when the command can go on.
int ListModelsFor(TPluginLibrary& ALibrary, std::string& AModel);
// The installed models "id1,id2" and their names, read from the library after a listing.
std::vector<std::string> SplitList(const std::string& AText);
// The id of the installed model AWanted names (its id, the id without ":latest", its display
// name, or a name without a tag for the only tag installed), or nullopt.
std::optional<std::string> FindInstalledModel(const std::vector<std::string>& AIDs,
                                              const std::vector<std::string>& ANames,
                                              const std::string& AWanted);
std::string JoinList(const std::vector<std::string>& AItems);

// True once Ctrl-C has asked the running command to stop.
bool WasInterrupted();
// Says on standard error that Ctrl-C cancelled the command, in ASentence; once a run.
void SayCancelled(const std::string& ASentence);

// While one lives, the program waits for what the user types or pipes in and has nothing under
// way: Ctrl-C ends it at once (the read may not be the one the interrupt cuts short).
class TInputWait {
public:
  TInputWait();
  ~TInputWait();
  TInputWait(const TInputWait&) = delete;
  TInputWait& operator=(const TInputWait&) = delete;
};
// True while a TInputWait lives.
bool IsWaitingForInput();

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
