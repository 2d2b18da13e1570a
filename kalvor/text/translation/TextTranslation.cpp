// Translation through the chat endpoint: the text, the two languages and the host's tag and
// glossary settings become instruction messages and one task message of a complex action, sent
// with deterministic sampling and a bound on the answer's length. The server has no translation
// feature of its own, so what comes back is checked as a reviewer would: the framing a model adds
// goes, and the segment's tags, placeholders and numbers must come back in an answer written in
// the target's script (one corrective turn, else a failure that names what is wrong). A segment
// with nothing to translate is its own translation, and one translated before is answered from
// memory; neither costs a request.
#include "engine/EngineFailureKinds.h"
#include "kalvor/models/Catalogue.h"
#include "kalvor/models/ModelTables.h"
#include "kalvor/text/TextService.h"
#include "kalvor/text/translation/GlossaryFilter.h"
#include "kalvor/text/translation/TranslationChecks.h"
#include "kalvor/text/translation/TranslationCleanup.h"
#include "kalvor/text/translation/TranslationLanguages.h"
#include "kalvor/text/translation/TranslationMemory.h"

#include "engine/ParamList.h"
#include "engine/Text.h"
#include "platform/Utf16.h"

namespace kalvor {

namespace {

constexpr const char16_t* kInstructions[] = {
    u"You are a professional translator.",
    u"When translating preserve xml tags, if any, at the according positions.",
    u"Output the resulting text without any explaination or other aditional information",
};
constexpr char16_t kIgnoreTagsInstruction[] = u"Do not translate text between the following tags: ";
constexpr char16_t kGlossaryInstruction[] = u"If a word is present in the following comma "
                                            u"separated list, then take the translation value "
                                            u"from the list: ";
// A language code in an error text: enough to recognise it.
constexpr size_t kMaxQuotedCodeChars = 40;

// "Translate the following text from German to English: "S"", or "... into English: "S"" when
// the source language has no name. S goes in unchanged, quotes and all.
std::u16string TaskMessage(std::u16string_view S, const std::u16string& AFromName,
                           const std::u16string& AToName) {
  std::u16string task = u"Translate the following text ";
  if (!AFromName.empty())
    task += u"from " + AFromName + u" to ";
  else
    task += u"into ";
  task += AToName;
  task += u": \"";
  task.reserve(task.size() + S.size() + 1);
  task += S;
  task += u'"';
  return task;
}

// Room for a sound translation of S and a reasoning model's thinking before it; a model that
// loops stops here instead of writing until the context is full.
int64_t AnswerBound(std::u16string_view S) {
  return 2048 + 2 * static_cast<int64_t>(S.size());
}

void AppendPart(std::u16string& AKey, std::u16string_view APart) {
  AKey += IntToText(static_cast<long long>(APart.size()));
  AKey += u':';
  AKey += APart;
}

// Everything the translation's request is made of, and where it goes: the same key, the same
// request, the same answer.
std::u16string MemoryKey(const std::u16string& ABaseURL, const std::u16string& AApi,
                         const std::u16string& AModel, const TComplexAction& AAction) {
  std::u16string key;
  AppendPart(key, ABaseURL);
  AppendPart(key, AApi);
  AppendPart(key, AModel);
  for (const TChatMessage& message : AAction.Messages) {
    AppendPart(key, ChatRoleName(message.Role));
    AppendPart(key, message.Text);
  }
  return key;
}

} // namespace

TFailure TTextService::Translate(std::u16string_view S, const std::u16string& AFromLang,
                                 const std::u16string& AToLang, const std::u16string& AParams,
                                 std::u16string& OutStr) {
  OutStr.clear();
  const std::u16string toName = PromptLanguageName(AToLang);
  if (toName.empty())
    // Sent as it is, the model would be asked to translate "to" nothing and answer anything.
    return {TEngineFailureKind::UnknownLanguage,
            u"The target language code \"" + CutText(AToLang, kMaxQuotedCodeChars) +
                u"\" names no language this engine knows; choose another target language."};
  const std::u16string fromName = PromptLanguageName(AFromLang);
  const auto params = ParamList(AParams);

  TComplexAction action;
  action.RequestedModel = ParamStr(*params, u"Model", kFallbackTextModel);
  // Temperature 0 and top-k 1 make the model pick its most likely wording every time; the
  // host's own sampling settings do not apply to a translation.
  action.Sampling.Temperature = 0;
  action.Sampling.TopK = 1;
  for (const char16_t* instruction : kInstructions)
    action.Add(instruction, true);
  const std::u16string ignoreTags = ParamStr(*params, u"IgnoreTags", u"");
  if (!ignoreTags.empty())
    action.Add(kIgnoreTagsInstruction + ignoreTags, true);
  // "GlosarryDict" is the host's spelling of the glossary parameter and stays as it is.
  const std::u16string glossary =
      GlossaryForSegment(ParamStr(*params, u"GlosarryDict", u""), S, &fStop);
  if (!glossary.empty())
    action.Add(kGlossaryInstruction + ReplaceAll(glossary, u";", u"\r"), true);
  action.Add(TaskMessage(S, fromName, toName), false);
  action.Sampling.AnswerTokens = AnswerBound(S);
  // The translation's action replaces a pending one; a later ExecComplexAction sends it again.
  fAction = std::move(action);

  const TTranslationChecks checks(S, ProtectedTagNames(ignoreTags), AToLang, toName);
  if (!checks.HasTextToTranslate()) {
    OutStr = S;
    return {};
  }
  const std::u16string model = fCatalogue.Resolve(fAction.RequestedModel);
  std::optional<std::u16string> key;
  size_t requestUnits = 0;
  for (const TChatMessage& message : fAction.Messages)
    requestUnits += message.Text.size();
  // A request too large to be kept is not copied into a key: it could not have been kept before.
  if (!fClient.Address().Failure && fMemory.MayKeep(requestUnits)) {
    key =
        MemoryKey(fClient.Address().BaseURL, ApiKindText(fClient.ApiChoice().Kind), model, fAction);
    if (std::optional<std::u16string> kept = fMemory.Find(*key)) {
      OutStr = std::move(*kept);
      return {};
    }
  }
  std::u16string answer;
  // Half a translation is lost text, not a result.
  if (TFailure failure = SendChat(model, fAction.Sampling, fAction.Messages, true, answer))
    return failure;
  std::u16string translation = WithoutAddedFraming(answer, S, toName);
  std::vector<TTranslationProblem> problems = checks.Problems(translation);
  if (!problems.empty()) {
    // Once more in the same conversation, told everything that went wrong: at temperature 0 the
    // same request would only give the same answer.
    std::vector<TChatMessage> messages = fAction.Messages;
    messages.push_back({std::move(answer), TChatRole::Assistant});
    messages.push_back({checks.CorrectionRequest(problems), TChatRole::User});
    if (TFailure failure = SendChat(model, fAction.Sampling, messages, true, answer))
      return failure;
    translation = WithoutAddedFraming(std::move(answer), S, toName);
    problems = checks.Problems(translation);
    if (!problems.empty())
      return checks.Failure(problems.front());
  }
  if (key)
    fMemory.Keep(std::move(*key), translation);
  OutStr = std::move(translation);
  return {};
}

} // namespace kalvor
