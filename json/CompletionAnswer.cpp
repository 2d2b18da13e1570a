/*
 * Reads two kinds of JSON answer, a list of model ids and a completion, into an object the caller
 * passes in. Both readers reset that object first, then take only members of the expected type.
 * Malformed JSON or another shape is no failure and leaves the result empty or partly filled. An
 * exception is reported as out of memory, with the result cleared again.
 */
#include "CompletionAnswer.h"

#include "JsonRead.h"
#include "OutOfMemory.h"
#include "net/AnswerLimits.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <string>

namespace kalvor {

TFailure ReadModelListAnswer(std::string_view AContent,
                             std::vector<std::u16string>& AIDs) noexcept {
  AIDs.clear();
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return {};
    const TJsonValue* list = JsonMember(reader.Document(), "data");
    if (!list || !list->IsArray())
      return {};
    // The capped reserve keeps a huge array from forcing a huge allocation.
    AIDs.reserve(std::min<size_t>(list->Size(), kMaxListedModels));
    for (const TJsonValue& element : list->GetArray()) {
      // The cap counts ids kept, so skipped elements don't use it up.
      if (AIDs.size() == kMaxListedModels)
        break;
      auto id = JsonStringMember(element, "id");
      if (id && id->find(u'\0') == std::u16string::npos)
        AIDs.push_back(std::move(*id));
    }
    return {};
  } catch (...) {
    AIDs.clear();
    return AnswerOutOfMemory();
  }
}

TFailure ReadCompletionAnswer(std::string_view AContent, TTextAnswer& AAnswer) noexcept {
  AAnswer = TTextAnswer();
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return {};
    const TJsonDocument& document = reader.Document();
    const TJsonValue* choices = JsonMember(document, "choices");
    // The emptiness test must precede the [0] below; later choices are ignored.
    if (choices && choices->IsArray() && !choices->Empty()) {
      const TJsonValue& first = (*choices)[0];
      if (const TJsonValue* message = JsonMember(first, "message"))
        AAnswer.Text = JsonStringMember(*message, "content");
      if (auto reason = JsonStringMember(first, "finish_reason"))
        AAnswer.DoneReason = std::move(*reason);
    }
    if (const TJsonValue* error = JsonMember(document, "error")) {
      if (auto text = JsonString(*error)) {
        // {"error":"SyntaxError","message":"...","status":500}: the error's name, its message
        // beside it, and the status the server gave it.
        AAnswer.Error = std::move(*text);
        // "SyntaxError" with message "bad" and status 500 becomes "SyntaxError: bad (status 500)";
        // an empty error name drops the colon.
        if (auto message = JsonStringMember(document, "message"); message && !message->empty())
          AAnswer.Error += (AAnswer.Error.empty() ? u"" : u": ") + *message;
        const TJsonValue* status = JsonMember(document, "status");
        if (!AAnswer.Error.empty() && status && status->IsInt())
          AAnswer.Error += u" (status " + Utf8ToUtf16(std::to_string(status->GetInt())) + u")";
      } else if (auto message = JsonStringMember(*error, "message")) {
        AAnswer.Error = std::move(*message);
      }
    }
    return {};
  } catch (...) {
    AAnswer = TTextAnswer();
    return AnswerOutOfMemory();
  }
}

} // namespace kalvor
