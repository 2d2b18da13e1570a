// kalvor-host: a command-line host that loads the plug-in library by path, as the desktop
// application does, and prints what the engine answers.
#include "HostCommands.h"

#include <cstdio>
#include <cstring>

namespace kalvor::host {

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"info", "info", RunInfo},
      {"models", "models", RunModels},
      {"generate", "generate PROMPT [--model M] [--instruction TEXT]", RunGenerate},
      {"chat", "chat [--model M] (--system TEXT | --user TEXT)... | chat --file F", RunChat},
      {"translate",
       "translate TEXT --from XX --to YY [--model M] [--ignore-tags T] [--glossary \"a=b;c=d\"]",
       RunTranslate},
      {"options", "options", RunOptions},
      {"configure", "configure", RunConfigure},
      {"pull", "pull MODEL...", RunPull},
      {"remove", "remove MODEL...", RunRemove},
      {"set-key", "set-key < KEYFILE  (one line on standard input; Windows only)", RunSetKey,
       false},
      {"clear-key", "clear-key  (Windows only)", RunClearKey, false},
  };
  return commands;
}

} // namespace kalvor::host

namespace {

#ifdef _WIN32
constexpr const char* kDefaultLibrary = "kalvor.dll";
#else
constexpr const char* kDefaultLibrary = "libkalvor.so";
#endif

std::string DefaultLibraryPath(const char* AArgv0) {
  std::string self = AArgv0 ? AArgv0 : "";
  const size_t slash = self.find_last_of("/\\");
  return slash == std::string::npos ? std::string("./") + kDefaultLibrary
                                    : self.substr(0, slash + 1) + kDefaultLibrary;
}

int Usage() {
  std::fprintf(stderr, "usage: kalvor-host [--library PATH] COMMAND ...\ncommands:\n");
  for (const auto& command : kalvor::host::Commands())
    std::fprintf(stderr, "  %s\n", command.Usage);
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  kalvor::host::TArgs args(argv + 1, argv + argc);
  const std::string library =
      kalvor::host::TakeOption(args, "--library", DefaultLibraryPath(argc > 0 ? argv[0] : nullptr));
  if (args.empty())
    return Usage();
  const std::string name = args.front();
  args.erase(args.begin());
  for (const auto& command : kalvor::host::Commands()) {
    if (name != command.Name)
      continue;
    kalvor::TPluginLibrary plugin;
    if (command.UsesLibrary && !plugin.Load(library)) {
      std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), plugin.Error().c_str());
      return 3;
    }
    const int code = command.Run(plugin, args);
    if (code == 2)
      std::fprintf(stderr, "usage: kalvor-host %s\n", command.Usage);
    return code;
  }
  return Usage();
}
