// Fuzz target: the answers of the OpenAI-compatible API, the model list and a chat completion.
// Neither reader throws or fails but for memory; what a strict parse reads, they read too.
#include "FuzzCheck.h"

#include "platform/Utf16.h"
#include "tests/support/JsonOracle.h"
#include "json/CompletionAnswer.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

using namespace kalvor;

// Feeds the same bytes to both answer readers and uses a strict parse as the reference. Both must
// report no failure on any input, even one the strict parser rejects. Results are compared only
// when that parse succeeds: the ids must be empty unless the root is an object with a data array,
// and the answer text is compared only for an object root.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view content(reinterpret_cast<const char*>(AData), ASize);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(content.data(), content.size());
  const bool strict = !document.HasParseError();

  std::vector<std::u16string> ids;
  FUZZ_CHECK(!ReadModelListAnswer(content, ids));
  for (const auto& id : ids)
    FUZZ_CHECK(id.find(u'\0') == std::u16string::npos);
  if (strict && document.IsObject() && document.HasMember("data") && document["data"].IsArray()) {
    // The expected ids keep document order and duplicates, and leave out those containing a NUL.
    std::vector<std::u16string> expected;
    for (const auto& element : document["data"].GetArray())
      if (auto id = test::StrictStringMember(element, "id");
          id && id->find(u'\0') == std::u16string::npos)
        expected.push_back(*id);
    FUZZ_CHECK(ids == expected);
  } else if (strict) {
    FUZZ_CHECK(ids.empty());
  }

  TTextAnswer answer;
  FUZZ_CHECK(!ReadCompletionAnswer(content, answer));
  if (strict && document.IsObject()) {
    // Only the first choice counts; without a usable one the expected text stays absent, which
    // differs from empty.
    std::optional<std::u16string> text;
    if (document.HasMember("choices") && document["choices"].IsArray() &&
        !document["choices"].Empty()) {
      const auto& first = document["choices"][0];
      if (first.IsObject() && first.HasMember("message"))
        text = test::StrictStringMember(first["message"], "content");
    }
    FUZZ_CHECK(answer.Text == text);
  }
  return 0;
}
