#include "TagsAnswer.h"

#include "JsonRead.h"
#include "OutOfMemory.h"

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
    ANames.reserve(list->Size());
    for (const TJsonValue& element : list->GetArray())
      if (auto name = JsonStringMember(element, "name"))
        ANames.push_back(std::move(*name));
    return {};
  } catch (...) {
    ANames.clear();
    return AnswerOutOfMemory();
  }
}

} // namespace kalvor
