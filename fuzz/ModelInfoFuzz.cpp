// Fuzz target: what the server tells about context windows, the running models' answer and one
// model's details. Neither reader throws; an answer that does not say gives nothing.
#include "FuzzBytes.h"
#include "FuzzCheck.h"

#include "platform/Utf16.h"
#include "tests/support/JsonOracle.h"
#include "json/ModelInfo.h"

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <vector>

using namespace kalvor;

namespace {

std::optional<int64_t> PositiveMember(const rapidjson::Value& AObject, const char* AName) {
  const auto member = AObject.FindMember(AName);
  if (member == AObject.MemberEnd() || !member->value.IsInt64() || member->value.GetInt64() <= 0)
    return std::nullopt;
  return member->value.GetInt64();
}

// The documented readings by a strict parse, for answers it can read; false otherwise.
bool StrictRunning(const rapidjson::Document& ADocument, std::u16string_view AModel,
                   std::optional<int64_t>& AContext) {
  AContext.reset();
  if (!ADocument.IsObject() || !ADocument.HasMember("models") || !ADocument["models"].IsArray())
    return true;
  for (const auto& model : ADocument["models"].GetArray())
    if (test::StrictStringMember(model, "name") == AModel ||
        test::StrictStringMember(model, "model") == AModel) {
      AContext = PositiveMember(model, "context_length");
      return true;
    }
  return true;
}

std::optional<int64_t> StrictModelLength(const rapidjson::Document& ADocument) {
  if (!ADocument.IsObject() || !ADocument.HasMember("model_info"))
    return std::nullopt;
  const rapidjson::Value& info = ADocument["model_info"];
  const auto architecture = test::StrictStringMember(info, "general.architecture");
  if (!architecture)
    return std::nullopt;
  std::string key;
  for (const char16_t unit : *architecture)
    key += unit < 0x80 ? static_cast<char>(unit) : '?';
  key += ".context_length";
  // Looked up by its C string, as the reader looks it up.
  return PositiveMember(info, key.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view content(reinterpret_cast<const char*>(AData), ASize);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(content.data(), content.size());
  const bool strict = !document.HasParseError();

  // The model asked for: every name in the answer, and a few that are not there.
  std::vector<std::u16string> models = {u"llama3.2:latest", u"", u"\uFFFD"};
  if (strict && document.IsObject() && document.HasMember("models") && document["models"].IsArray())
    for (const auto& model : document["models"].GetArray())
      for (const char* key : {"name", "model"})
        if (auto name = test::StrictStringMember(model, key))
          models.push_back(std::move(*name));
  for (const auto& model : models) {
    const std::optional<int64_t> context = ReadRunningContext(content, model);
    if (context)
      FUZZ_CHECK(*context > 0);
    std::optional<int64_t> expected;
    if (strict && StrictRunning(document, model, expected))
      FUZZ_CHECK(context == expected);
  }

  const std::optional<int64_t> length = ReadModelContextLength(content);
  if (length)
    FUZZ_CHECK(*length > 0);
  if (strict)
    FUZZ_CHECK(length == StrictModelLength(document));
  return 0;
}
