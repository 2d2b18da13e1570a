/*
 * Parses an answer once and moves its strings out; the two public readers differ only in the
 * callable that finds the text, while the shared template does the reset, the stop reason, the
 * error and the exceptions.
 */
#include "TextAnswer.h"

#include "JsonRead.h"
#include "OutOfMemory.h"

namespace kalvor {

namespace {

// A text that is not JSON leaves the answer empty; that is for the caller to report.
template <class F>
TFailure ReadAnswer(std::string_view AContent, TTextAnswer& AAnswer, F&& AReadText) noexcept {
  AAnswer = TTextAnswer();
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return {};
    const TJsonDocument& document = reader.Document();
    AAnswer.Text = AReadText(document);
    if (auto reason = JsonStringMember(document, "done_reason"))
      AAnswer.DoneReason = std::move(*reason);
    if (auto error = JsonStringMember(document, "error"))
      AAnswer.Error = std::move(*error);
    return {};
  } catch (...) {
    // Fields filled before the exception are dropped, so a failure never comes with half an
    // answer.
    AAnswer = TTextAnswer();
    return AnswerOutOfMemory();
  }
}

} // namespace

TFailure ReadGenerateAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept {
  return ReadAnswer(AContent, AAnswer, [](const TJsonValue& ADocument) {
    return JsonStringMember(ADocument, "response");
  });
}

TFailure ReadChatAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept {
  return ReadAnswer(AContent, AAnswer, [](const TJsonValue& ADocument) {
    const TJsonValue* message = JsonMember(ADocument, "message");
    // Without a "message" the text is nullopt, which a caller can tell from a reply that is an
    // empty string.
    return message ? JsonStringMember(*message, "content") : std::nullopt;
  });
}

} // namespace kalvor
