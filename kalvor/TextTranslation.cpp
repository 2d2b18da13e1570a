// Translation through the chat endpoint: the text, the two languages and the host's tag and
// glossary settings become instruction messages and one task message of a complex action, sent
// with deterministic sampling. The server has no translation feature of its own, so what comes
// back is checked: the framing a model adds goes, and the segment's tags must come back (one
// corrective turn, else a failure that names the tag). A segment with nothing to translate is
// its own translation and costs no request.
#include "Catalogue.h"
#include "GlossaryFilter.h"
#include "ModelTables.h"
#include "TextService.h"
#include "TranslationCleanup.h"
#include "TranslationLanguages.h"
#include "TranslationTags.h"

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

} // namespace

TFailure TTextService::Translate(std::u16string_view S, const std::u16string& AFromLang,
                                 const std::u16string& AToLang, const std::u16string& AParams,
                                 std::u16string& OutStr) {
  OutStr.clear();
  const std::u16string toName = PromptLanguageName(AToLang);
  if (toName.empty())
    // Sent as it is, the model would be asked to translate "to" nothing and answer anything.
    return {TFailureKind::UnknownLanguage,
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
  // The translation's action replaces a pending one; a later ExecComplexAction sends it again.
  fAction = std::move(action);

  const TSegmentTags tags(S, ProtectedTagNames(ignoreTags));
  if (!tags.HasTextToTranslate()) {
    OutStr = S;
    return {};
  }
  std::u16string answer;
  // Half a translation is lost text, not a result.
  if (TFailure failure = ExecuteAction(true, answer))
    return failure;
  std::u16string translation = WithoutAddedFraming(answer, S, toName);
  TTagProblem problem = tags.Check(translation);
  if (problem) {
    // Once more in the same conversation, told what went wrong: at temperature 0 the same
    // request would only give the same answer.
    std::vector<TChatMessage> messages = fAction.Messages;
    messages.push_back({std::move(answer), TChatRole::Assistant});
    messages.push_back({problem.CorrectionRequest(), TChatRole::User});
    if (TFailure failure = SendChat(fCatalogue.Resolve(fAction.RequestedModel), fAction.Sampling,
                                    messages, true, answer))
      return failure;
    translation = WithoutAddedFraming(std::move(answer), S, toName);
    problem = tags.Check(translation);
    if (problem)
      return {TFailureKind::LostTags, problem.Description()};
  }
  OutStr = std::move(translation);
  return {};
}

} // namespace kalvor
