// Fuzz target: the parameter-list text of a request, its number readers, and the generate and
// chat bodies built from it, which must read back as JSON with every number finite.
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "engine/DelimitedText.h"
#include "engine/ParamList.h"
#include "engine/Text.h"
#include "kalvor/server/RequestBuilder.h"
#include "platform/Utf16.h"
#include "json/JsonRead.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

using namespace kalvor;

namespace {

// Reads the input as a parameter list, holds its lookups and number readers against each other,
// then builds a generate and a chat body from that same list and parses both back. The sampling
// values and the model go into both bodies; the instruction prefix and the whole input go into the
// prompt, and the list's items become the chat messages. These names are looked up whether or not
// the input has them, so the defaults are exercised too.
constexpr const char16_t* kNames[] = {u"Temperature", u"Variation",   u"Top_p", u"Top_k",
                                      u"Accuracy",    u"Instruction", u"Model", u"Length"};

// Text that is not a number passes, since each reader then returns nothing. An integer is compared
// by value after the round trip, not by its spelling, and must read as the same number through the
// float reader.
void CheckNumbers(std::u16string_view AText) {
  if (const auto value = TextToFloat(AText))
    FUZZ_CHECK(std::isfinite(*value));
  if (const auto value = TextToInt(AText)) {
    FUZZ_CHECK(TextToInt(IntToText(*value)) == *value);
    FUZZ_CHECK(TextToFloat(IntToText(*value)) == static_cast<double>(*value));
  }
}

// A body read the way the answer readers read: lone surrogate escapes repaired, then strict.
void ParseBody(const std::string& ABody, rapidjson::Document& ADocument) {
  // An empty body passes this test but fails the parse below.
  FUZZ_CHECK(std::all_of(ABody.begin(), ABody.end(),
                         [](char c) { return c >= 32 && static_cast<unsigned char>(c) < 128; }));
  std::string storage;
  const std::string_view text = RepairLoneSurrogates(ABody, storage);
  // This form of Parse copies the strings into the document, so it stays usable after storage is
  // gone.
  ADocument.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  FUZZ_CHECK(!ADocument.HasParseError());
  FUZZ_CHECK(ADocument.IsObject());
}

std::u16string StringMember(const rapidjson::Value& AObject, const char* AName) {
  // Presence comes first because rapidjson's operator[] asserts on a missing member.
  FUZZ_CHECK(AObject.HasMember(AName) && AObject[AName].IsString());
  return Utf8ToUtf16({AObject[AName].GetString(), AObject[AName].GetStringLength()});
}

void CheckNumber(const rapidjson::Value& AOptions, const char* AName,
                 const std::optional<double>& AValue) {
  // A setting without a value must be left out of the options, not written as null or a default.
  FUZZ_CHECK(AOptions.HasMember(AName) == AValue.has_value());
  if (!AValue)
    return;
  FUZZ_CHECK(AOptions[AName].IsNumber());
  const double read = AOptions[AName].GetDouble();
  FUZZ_CHECK(std::isfinite(read));
  // A relative tolerance: 0.7 may be off by 7e-15, while 0 must read back as 0.
  FUZZ_CHECK(std::fabs(read - *AValue) <= 1e-14 * std::fabs(*AValue));
}

void CheckOptions(const rapidjson::Value& ABody, const TSampling& ASampling) {
  FUZZ_CHECK(ABody.HasMember("options") && ABody["options"].IsObject());
  const rapidjson::Value& options = ABody["options"];
  // Covers the members that have no named check below as well.
  for (const auto& member : options.GetObject())
    FUZZ_CHECK(member.value.IsNumber() && std::isfinite(member.value.GetDouble()));
  CheckNumber(options, "temperature", ASampling.Temperature);
  CheckNumber(options, "top_p", ASampling.TopP);
  CheckNumber(options, "top_k", ASampling.TopK);
  CheckNumber(options, "presence_penalty", ASampling.PresencePenalty);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::u16string text =
      fuzz::FuzzText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  const auto list = ParamList(text);
  // The writing side reads back item for item.
  FUZZ_CHECK(ParamList(DelimitedText(list->Items(), u'\r'))->Items() == list->Items());

  for (const auto& item : list->Items()) {
    CheckNumbers(item);
    // The first equals sign splits the item, so "a=b=c" has the name "a" and the value "b=c". An
    // item without one is only tried as a number.
    const size_t equals = item.find(u'=');
    if (equals != std::u16string::npos) {
      CheckNumbers(std::u16string_view(item).substr(equals + 1));
      // The first item of a name counts, whatever the case of its letters.
      const std::u16string name = item.substr(0, equals);
      FUZZ_CHECK(list->Value(name).has_value());
      FUZZ_CHECK(list->Value(AsciiLowerText(name)).has_value());
    }
  }
  for (const char16_t* name : kNames) {
    const auto value = list->Value(name);
    FUZZ_CHECK(list->Has(name) == value.has_value());
    FUZZ_CHECK(ParamStr(*list, name, u"default") == value.value_or(u"default"));
    const double number = ParamFloat(*list, name, 0.5);
    FUZZ_CHECK(std::isfinite(number));
    // A missing name is treated as an empty text, so a missing value and an unreadable one must
    // both end in the default.
    FUZZ_CHECK(number == TextToFloat(value.value_or(u"")).value_or(0.5));
    FUZZ_CHECK(ParamInt(*list, name, -7) == TextToInt(value.value_or(u"")).value_or(-7));
  }

  const TSampling sampling = SamplingFromParams(*list);
  const std::u16string model = ParamStr(*list, u"Model", u"llama3.2");
  const std::u16string prefix = InstructionPrefix(*list);
  rapidjson::Document generate;
  ParseBody(GenerateRequestBody(model, sampling, prefix, text), generate);
  FUZZ_CHECK(StringMember(generate, "model") == fuzz::WithoutLoneSurrogates(model));
  // Repair is applied to the joined text, not to each part: a high surrogate ending the prefix and
  // a low one starting the text form a valid pair.
  FUZZ_CHECK(StringMember(generate, "prompt") == fuzz::WithoutLoneSurrogates(prefix + text));
  FUZZ_CHECK(generate.HasMember("stream") && generate["stream"].IsFalse());
  CheckOptions(generate, sampling);

  std::vector<TChatMessage> messages;
  // The length picks the role, so input alone reaches all three: lengths 3, 4 and 5 give the
  // values 0, 1 and 2. The cast relies on TChatRole using those values.
  for (const auto& item : list->Items())
    messages.push_back({item, static_cast<TChatRole>(item.size() % 3)});
  rapidjson::Document chat;
  ParseBody(JoinedJson(ChatRequestBody(model, sampling, messages)), chat);
  CheckOptions(chat, sampling);
  // With no items the array must still be there, empty.
  FUZZ_CHECK(chat.HasMember("messages") && chat["messages"].IsArray());
  FUZZ_CHECK(chat["messages"].Size() == messages.size());
  for (size_t i = 0; i < messages.size(); ++i) {
    const rapidjson::Value& message = chat["messages"][static_cast<rapidjson::SizeType>(i)];
    const char16_t* role = messages[i].Role == TChatRole::System      ? u"system"
                           : messages[i].Role == TChatRole::Assistant ? u"assistant"
                                                                      : u"user";
    FUZZ_CHECK(StringMember(message, "role") == role);
    // Messages must keep the order of the list, each with its own role and text.
    FUZZ_CHECK(StringMember(message, "content") == fuzz::WithoutLoneSurrogates(messages[i].Text));
  }
  return 0;
}
