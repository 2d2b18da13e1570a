// kalvor-host: a command-line host that loads the plug-in library by path, as the desktop
// application does, and prints what the engine answers.
#include "Console.h"
#include "HostCommands.h"
#include "Interrupt.h"
#include "ServerProbe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace kalvor::host {

// The one table behind dispatch, the help text and the usage lines: a new entry shows up in all
// three, in this order. A usage text equal to the name makes HostMain refuse arguments. The key
// commands end in false and run without the library being loaded. The table is static, so the
// pointers FindCommand returns stay valid.
const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"info", "info", "a diagnosis of the setup, with the next step when something is missing",
       RunInfo},
      {"models", "models", "the installed models and their display names", RunModels},
      {"generate", "generate (PROMPT | - | --file PATH) [--model M] [--instruction TEXT]",
       "one prompt; - reads it from standard input", RunGenerate},
      {"chat",
       "chat [--model M] (--system TEXT | --user TEXT)... | chat [--model M] --file (PATH | -)",
       "a message list (file lines \"system: ...\", \"user: ...\")", RunChat},
      {"translate",
       "translate (TEXT | - | --file PATH) --from XX --to YY [--model M] [--ignore-tags T] "
       "[--glossary \"a=b;c=d\"]",
       "a translation; - reads the text from standard input", RunTranslate},
      {"options", "options", "the options page as a numbered list with check marks", RunOptions},
      {"configure", "configure", "an interactive picker on the options page, then the install",
       RunConfigure},
      {"pull", "pull MODEL...", "download models, with a progress line", RunPull},
      {"remove", "remove MODEL...", "delete installed models", RunRemove},
      {"set-key", "set-key < KEYFILE",
       "store the API key, one line on standard input (Windows only)", RunSetKey, false},
      {"clear-key", "clear-key", "remove the stored API key (Windows only)", RunClearKey, false},
  };
  return commands;
}

namespace {

#ifdef _WIN32
constexpr const char* kDefaultLibrary = "kalvor.dll";
#else
constexpr const char* kDefaultLibrary = "libkalvor.so";
#endif

// Read on the interrupt thread without a lock. HostMain sets it before the handler is installed
// and clears it after the handler is removed.
TPluginLibrary* gLibrary = nullptr;
std::atomic<bool> gInterrupted{false};

// Looks beside the program: "/opt/k/kalvor-host" gives "/opt/k/" plus the library name. A program
// name without a slash gives "./", the current directory. Both kinds of slash count, and the last
// one is kept in the result.
std::string DefaultLibraryPath(const std::string& AProgram) {
  const size_t slash = AProgram.find_last_of("/\\");
  return slash == std::string::npos ? std::string("./") + kDefaultLibrary
                                    : AProgram.substr(0, slash + 1) + kDefaultLibrary;
}

std::string UsageText() {
  std::string text = "usage: kalvor-host [--library PATH] COMMAND ...\n"
                     "       kalvor-host help [COMMAND]\ncommands:\n";
  for (const auto& command : Commands())
    text += "  " + std::string(command.Usage) + "\n      " + command.Summary + "\n";
  text += "exit codes: 0 done, 1 failed, 2 usage, 130 cancelled by Ctrl-C\n";
  return text;
}

int Usage(TStream AStream, int ACode) {
  WriteText(AStream, UsageText());
  return ACode;
}

const TCommand* FindCommand(const std::string& AName) {
  for (const auto& command : Commands())
    if (AName == command.Name)
      return &command;
  return nullptr;
}

void CommandUsage(const TCommand& ACommand, TStream AStream) {
  WriteText(AStream,
            "usage: kalvor-host " + std::string(ACommand.Usage) + "\n  " + ACommand.Summary + "\n");
}

int Help(const TArgs& AArgs) {
  if (AArgs.empty())
    return Usage(TStream::Out, 0);
  const TCommand* command = FindCommand(AArgs[0]);
  if (!command || AArgs.size() > 1) {
    UsageError("no such command \"" + AArgs[0] + "\"");
    return Usage(TStream::Err, kExitUsage);
  }
  CommandUsage(*command, TStream::Out);
  return 0;
}

// On the interrupt thread: every wait of the library, and the listing info asks for itself.
void CancelEverything() {
  // Set before anything is cancelled, so that a command that returns because of the cancel already
  // finds the flag set when HostMain tests it.
  gInterrupted = true;
  // The cancel calls below end requests, not a wait for input, so the process ends here. _Exit
  // runs no static destructors or atexit handlers, which could otherwise pull state from under the
  // thread that is still waiting.
  if (IsWaitingForInput()) {
    SayCancelled("cancelled by Ctrl-C.");
    std::_Exit(kExitInterrupted);
  }
  // This thread does not know which kind of task is running, so both are cancelled.
  if (gLibrary) {
    gLibrary->CancelExecTask();
    gLibrary->CancelConfigurationTask();
  }
  CancelListing();
}

} // namespace

bool WasInterrupted() {
  return gInterrupted;
}

int HostMain(const std::string& AProgram, TArgs AArgs) {
  TArgs args = std::move(AArgs);
  // Taken out before the command name is read, so that "--library PATH" in front of the command is
  // not mistaken for it.
  const std::string library = TakeOption(args, "--library", DefaultLibraryPath(AProgram));
  if (args.empty())
    return Usage(TStream::Err, kExitUsage);
  const std::string name = args.front();
  args.erase(args.begin());
  if (name == "help" || name == "--help" || name == "-h")
    return Help(args);
  const TCommand* command = FindCommand(name);
  if (!command) {
    UsageError(name.rfind("-", 0) == 0 ? "unknown option \"" + name + "\""
                                       : "unknown command \"" + name + "\"");
    return Usage(TStream::Err, kExitUsage);
  }
  // Answered before the library is loaded, so help works without one. "--help" counts anywhere
  // among the arguments, but "-h" only when alone: in "chat --user -h" it stays the message text.
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      (args.size() == 1 && args[0] == "-h"))
    return Help({name});
  // A command whose usage is its name alone takes nothing after it.
  if (!args.empty() && std::string(command->Usage) == command->Name) {
    UsageError(name + " takes no arguments, but got \"" + args[0] + "\"");
    CommandUsage(*command, TStream::Err);
    return kExitUsage;
  }
  // A command that does not use the library still receives this object, with nothing loaded in it.
  TPluginLibrary plugin;
  if (command->UsesLibrary && !plugin.Load(library)) {
    PrintError("cannot load " + library + ": " + plugin.Error());
    return kExitFailed;
  }
  int code = 0;
  if (command->UsesLibrary) {
    // The order matters: the pointer is in place before an interrupt can call CancelEverything,
    // and is cleared only once the handler is gone. The plug-in object outlives both, as it is
    // destroyed when HostMain returns.
    gLibrary = &plugin;
    InstallInterruptHandler(&CancelEverything);
    code = command->Run(plugin, args);
    RemoveInterruptHandler();
    gLibrary = nullptr;
  } else {
    code = command->Run(plugin, args);
  }
  // The command has already named its error; only its usage line is added, not the whole command
  // list.
  if (code == kExitUsage)
    CommandUsage(*command, TStream::Err);
  // An interrupt overrides whatever the command returned: one that still finished with 0 after
  // Ctrl-C exits as cancelled.
  if (gInterrupted) {
    SayCancelled("cancelled by Ctrl-C.");
    code = kExitInterrupted;
  }
  return code;
}

} // namespace kalvor::host
