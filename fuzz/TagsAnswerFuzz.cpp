// Fuzz target: the listing answer, and the display names the catalogue gives its entries. The
// reader fails only when memory runs out and keeps every name as the server sent it.
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "kalvor/models/DisplayNames.h"
#include "kalvor/models/InstalledModels.h"
#include "platform/Utf16.h"
#include "json/JsonBody.h"
#include "json/TagsAnswer.h"

#include <rapidjson/document.h>

#include <unordered_map>
#include <vector>

using namespace kalvor;

namespace {

// The names a strict parse finds, for answers it can read (no lone surrogate escapes).
bool StrictNames(std::string_view AContent, std::vector<std::u16string>& ANames) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(AContent.data(), AContent.size());
  if (document.HasParseError())
    return false;
  ANames.clear();
  if (!document.IsObject())
    return true;
  const auto models = document.FindMember("models");
  if (models == document.MemberEnd() || !models->value.IsArray())
    return true;
  for (const auto& element : models->value.GetArray()) {
    if (!element.IsObject())
      continue;
    const auto name = element.FindMember("name");
    if (name != element.MemberEnd() && name->value.IsString() &&
        std::string_view(name->value.GetString(), name->value.GetStringLength()).find('\0') ==
            std::string_view::npos)
      ANames.push_back(Utf8ToUtf16({name->value.GetString(), name->value.GetStringLength()}));
  }
  return true;
}

// The names as the catalogue gives them: each sees the entries before it.
std::vector<std::u16string> DisplayNamesOf(const std::vector<std::u16string>& AIDs) {
  TDisplayNames earlier;
  std::vector<std::u16string> names;
  for (const auto& id : AIDs) {
    names.push_back(earlier.NameFor(id));
    earlier.Add(id, names.back());
  }
  return names;
}

void CheckDisplayNames(const std::vector<std::u16string>& AIDs) {
  const auto names = DisplayNamesOf(AIDs);
  FUZZ_CHECK(names == DisplayNamesOf(AIDs));
  const std::vector<TInstalledModel> models = NamedModels(AIDs);
  FUZZ_CHECK(models.size() == AIDs.size());
  for (size_t i = 0; i < models.size(); ++i)
    FUZZ_CHECK(models[i].ID == AIDs[i] && models[i].DisplayName == names[i]);
  std::unordered_map<std::u16string, std::u16string> first; // upper-cased id -> its first name
  for (size_t i = 0; i < AIDs.size(); ++i) {
    FUZZ_CHECK(names[i].empty() == AIDs[i].empty());
    if (const char16_t* known = KnownDisplayName(AIDs[i]))
      FUZZ_CHECK(names[i] == known);
    // Ids equal but for ASCII case meet under one name, the one the first of them got.
    const auto [earlier, added] = first.emplace(AsciiUpperText(AIDs[i]), names[i]);
    if (!added)
      FUZZ_CHECK(names[i] == earlier->second);
  }
}

// The names written into an answer by the body writer, read back.
void CheckWrittenNames(const std::vector<std::u16string>& ANames) {
  TJsonBody body;
  body.StartObject();
  body.Key("models");
  body.StartArray();
  for (const auto& name : ANames) {
    body.StartObject();
    body.Key("name");
    body.String(name);
    body.Key("size");
    body.Number(4661224676.0);
    body.EndObject();
    body.StartObject(); // an entry without a name is skipped
    body.Key("model");
    body.String(name);
    body.EndObject();
  }
  body.EndArray();
  body.EndObject();
  // A name holding NUL is no name a request could carry: the reader leaves it out.
  std::vector<std::u16string> expected;
  for (const auto& name : ANames)
    if (name.find(u'\0') == std::u16string::npos)
      expected.push_back(fuzz::WithoutLoneSurrogates(name));
  std::vector<std::u16string> read;
  FUZZ_CHECK(!ReadTagsAnswer(body.Text(), read).Failed());
  FUZZ_CHECK(read == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view content(reinterpret_cast<const char*>(AData), ASize);
  std::vector<std::u16string> names;
  FUZZ_CHECK(!ReadTagsAnswer(content, names).Failed());
  std::vector<std::u16string> strict;
  if (StrictNames(content, strict))
    FUZZ_CHECK(names == strict);
  CheckDisplayNames(names);

  // The same bytes as one name of UTF-16 units, which can hold lone surrogates.
  names.push_back(fuzz::Utf16ByPairs(content));
  CheckWrittenNames(names);
  return 0;
}
