// generate, chat and translate: requests whose answer text is printed. The models are listed
// first, so that a model named with --model is the one used, or the command fails naming it.
#include "HostCommands.h"

#include <sstream>

namespace kalvor::host {

namespace {

std::u16string ParamText(const std::vector<std::pair<std::string, std::string>>& AItems) {
  std::u16string text;
  for (const auto& [name, value] : AItems) {
    if (value.empty())
      continue;
    if (!text.empty())
      text += u'\r';
    text += Wide(name + "=" + value);
  }
  return text;
}

int PrintAnswer(TPluginLibrary& L, TKalvorBool AResult, const char16_t* AAnswer) {
  if (AResult != kKalvorTrue)
    return ReportFailure(L, true);
  PrintLine(Narrow(AAnswer));
  return 0;
}

// The options a command knows, each followed by its value, taken out of AArgs; 0, or the usage
// exit code after naming an option that is unknown or lacks its value.
int TakeOptions(TArgs& AArgs, const std::vector<std::string>& ANames,
                std::vector<std::string>& AValues) {
  AValues.clear();
  for (const std::string& name : ANames)
    AValues.push_back(TakeOption(AArgs, name));
  if (const auto unknown = UnknownOption(AArgs))
    return OptionError(*unknown, ANames);
  return 0;
}

// The models listed and the text read. Standard input is read once the server is known to
// answer, so that a person typing at the terminal does not type in vain; a file is read first.
std::optional<std::string> ListAndReadText(TPluginLibrary& L, const TArgs& AArgs,
                                           const std::string& AFile, std::string& AModel,
                                           int& AExitCode) {
  const bool fromInput = AFile.empty() && AArgs.size() == 1 && AArgs[0] == "-";
  if (fromInput && (AExitCode = ListModelsFor(L, AModel)) != 0)
    return std::nullopt;
  std::optional<std::string> text = ReadTextInput(AArgs, AFile, AExitCode);
  if (text && !fromInput && (AExitCode = ListModelsFor(L, AModel)) != 0)
    return std::nullopt;
  return text;
}

} // namespace

int RunGenerate(TPluginLibrary& L, const TArgs& AArgs) {
  TArgs args = AArgs;
  std::vector<std::string> values;
  if (const int code = TakeOptions(args, {"--model", "--instruction", "--file"}, values))
    return code;
  std::string model = values[0];
  int code = 0;
  const std::optional<std::string> prompt = ListAndReadText(L, args, values[2], model, code);
  if (!prompt)
    return code;
  const std::u16string text = Wide(*prompt);
  const std::u16string params = ParamText({{"Model", model}, {"Instruction", values[1]}});
  const char16_t* answer = nullptr;
  const TKalvorBool result = L.GenerateText(text.c_str(), params.c_str(), &answer);
  return PrintAnswer(L, result, answer);
}

// Messages: "--system TEXT" and "--user TEXT" in order, or "--file F" (or "--file -" for
// standard input) with lines "system: ..." and "user: ...".
int RunChat(TPluginLibrary& L, const TArgs& AArgs) {
  TArgs args = AArgs;
  std::string model = TakeOption(args, "--model");
  std::vector<std::pair<bool, std::string>> messages;
  const std::string file = TakeOption(args, "--file");
  if (!file.empty()) {
    const std::optional<std::string> text = ReadUtf8Source(file);
    if (!text)
      return kExitFailed;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.rfind("system:", 0) == 0)
        messages.push_back({true, line.substr(7)});
      else if (line.rfind("user:", 0) == 0)
        messages.push_back({false, line.substr(5)});
    }
    if (messages.empty()) {
      PrintError((file == "-" ? std::string("standard input") : "the file \"" + file + "\"") +
                 " holds no line \"system: ...\" or \"user: ...\".");
      return kExitFailed;
    }
  }
  for (size_t i = 0; i < args.size(); i += 2) {
    if ((args[i] != "--system" && args[i] != "--user") || i + 1 == args.size())
      return OptionError(args[i], {"--system", "--user", "--model", "--file"});
    messages.push_back({args[i] == "--system", args[i + 1]});
  }
  if (messages.empty())
    return UsageError("no message: give --user TEXT, or --file F");
  if (const int listed = ListModelsFor(L, model))
    return listed;
  const std::u16string params = ParamText({{"Model", model}});
  L.StartComplexAction(params.c_str());
  for (const auto& [system, text] : messages) {
    const std::u16string wide = Wide(text);
    if (system)
      L.AddSystemInput(wide.c_str(), u"");
    else
      L.AddInput(wide.c_str(), u"");
  }
  const char16_t* answer = nullptr;
  const TKalvorBool result = L.ExecComplexAction(&answer);
  return PrintAnswer(L, result, answer);
}

int RunTranslate(TPluginLibrary& L, const TArgs& AArgs) {
  TArgs args = AArgs;
  std::vector<std::string> values;
  if (const int code = TakeOptions(
          args, {"--from", "--to", "--model", "--ignore-tags", "--glossary", "--file"}, values))
    return code;
  if (values[0].empty() || values[1].empty())
    return UsageError("both --from and --to are needed (language codes such as DE, EN)");
  std::string model = values[2];
  int code = 0;
  const std::optional<std::string> source = ListAndReadText(L, args, values[5], model, code);
  if (!source)
    return code;
  const std::u16string text = Wide(*source), fromLang = Wide(values[0]), toLang = Wide(values[1]);
  const std::u16string params =
      ParamText({{"Model", model}, {"IgnoreTags", values[3]}, {"GlosarryDict", values[4]}});
  const char16_t* answer = nullptr;
  const TKalvorBool result =
      L.TranslateText(text.c_str(), fromLang.c_str(), toLang.c_str(), params.c_str(), &answer);
  return PrintAnswer(L, result, answer);
}

} // namespace kalvor::host
