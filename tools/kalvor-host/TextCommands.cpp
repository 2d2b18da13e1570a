// generate, chat and translate: requests whose answer text is printed.
#include "HostCommands.h"

#include <fstream>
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
    return ReportFailure(L);
  PrintLine(Narrow(AAnswer));
  return 0;
}

} // namespace

int RunGenerate(TPluginLibrary& L, const TArgs& AArgs) {
  TArgs args = AArgs;
  const std::string model = TakeOption(args, "--model");
  const std::string instruction = TakeOption(args, "--instruction");
  if (args.size() != 1)
    return 2;
  const std::u16string prompt = Wide(args[0]);
  const std::u16string params = ParamText({{"Model", model}, {"Instruction", instruction}});
  const char16_t* answer = nullptr;
  const TKalvorBool result = L.GenerateText(prompt.c_str(), params.c_str(), &answer);
  return PrintAnswer(L, result, answer);
}

// Messages: "--system TEXT" and "--user TEXT" in order, or "--file F" with lines "system: ..."
// and "user: ...".
int RunChat(TPluginLibrary& L, const TArgs& AArgs) {
  TArgs args = AArgs;
  const std::string model = TakeOption(args, "--model");
  std::vector<std::pair<bool, std::string>> messages;
  const std::string file = TakeOption(args, "--file");
  if (!file.empty()) {
    std::ifstream in(file);
    if (!in)
      return 2;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("system:", 0) == 0)
        messages.push_back({true, line.substr(7)});
      else if (line.rfind("user:", 0) == 0)
        messages.push_back({false, line.substr(5)});
    }
  }
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--system")
      messages.push_back({true, args[i + 1]});
    else if (args[i] == "--user")
      messages.push_back({false, args[i + 1]});
    else
      return 2;
  }
  if (messages.empty() || args.size() % 2 != 0)
    return 2;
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
  const std::string from = TakeOption(args, "--from");
  const std::string to = TakeOption(args, "--to");
  const std::string model = TakeOption(args, "--model");
  const std::string ignoreTags = TakeOption(args, "--ignore-tags");
  const std::string glossary = TakeOption(args, "--glossary");
  if (args.size() != 1 || from.empty() || to.empty())
    return 2;
  const std::u16string text = Wide(args[0]), fromLang = Wide(from), toLang = Wide(to);
  const std::u16string params =
      ParamText({{"Model", model}, {"IgnoreTags", ignoreTags}, {"GlosarryDict", glossary}});
  const char16_t* answer = nullptr;
  const TKalvorBool result =
      L.TranslateText(text.c_str(), fromLang.c_str(), toLang.c_str(), params.c_str(), &answer);
  return PrintAnswer(L, result, answer);
}

} // namespace kalvor::host
