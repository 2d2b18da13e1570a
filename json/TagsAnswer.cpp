/*
 * Turns the JSON listing text into a bounded list of names; an exception during the parse or the
 * copying ends as an out-of-memory failure with an empty list.
 */
#include "TagsAnswer.h"

#include "JsonRead.h"
#include "OutOfMemory.h"
#include "net/AnswerLimits.h"

#include <algorithm>

namespace kalvor {

TFailure ReadTagsAnswer(std::string_view AContent, std::vector<std::u16string>& ANames) noexcept {
  ANames.clear();
  try {
    TJsonReader reader;
    if (!reader.Parse(AContent))
      return {};
    const TJsonValue* list = JsonMember(reader.Document(), "models");
    if (!list || !list->IsArray())
      return {};
    ANames.reserve(std::min<size_t>(list->Size(), kMaxListedModels));
    for (const TJsonValue& element : list->GetArray()) {
      // The cap counts names taken, not elements seen, so skipped elements do not use it up.
      if (ANames.size() == kMaxListedModels)
        break;
      auto name = JsonStringMember(element, "name");
      if (name && name->find(u'\0') == std::u16string::npos)
        ANames.push_back(std::move(*name));
    }
    return {};
  } catch (...) {
    ANames.clear();
    return AnswerOutOfMemory();
  }
}

} // namespace kalvor
