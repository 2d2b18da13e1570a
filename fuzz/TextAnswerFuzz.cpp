// Fuzz target: the answers of the generate and chat endpoints, and the removal of a reasoning
// block from the text they carry. Neither reader fails but for memory; the text is kept as sent.
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "FuzzText.h"

#include "kalvor/text/ReasoningBlocks.h"
#include "platform/Utf16.h"
#include "tests/support/JsonOracle.h"
#include "json/JsonBody.h"
#include "json/TextAnswer.h"

#include <rapidjson/document.h>

using namespace kalvor;

namespace {

// What a strict parse reads, for answers it can read (no lone surrogate escapes).
bool StrictAnswer(std::string_view AContent, bool AChat, TTextAnswer& AAnswer) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(AContent.data(), AContent.size());
  if (document.HasParseError())
    return false;
  AAnswer = TTextAnswer();
  if (!AChat)
    AAnswer.Text = test::StrictStringMember(document, "response");
  else if (document.IsObject() && document.HasMember("message"))
    AAnswer.Text = test::StrictStringMember(document["message"], "content");
  AAnswer.DoneReason = test::StrictStringMember(document, "done_reason").value_or(u"");
  AAnswer.Error = test::StrictStringMember(document, "error").value_or(u"");
  return true;
}

bool Same(const TTextAnswer& A, const TTextAnswer& B) {
  return A.Text == B.Text && A.DoneReason == B.DoneReason && A.Error == B.Error;
}

size_t SkipSpace(const std::u16string& AText, size_t AAt) {
  while (AAt < AText.size() && AText[AAt] <= 32)
    ++AAt;
  return AAt;
}

// The end of the tag "<think...>" (AClosing: "</think >") that starts at AAt, checked one
// character at a time; npos when there is none.
size_t TagEndAt(const std::u16string& AText, size_t AAt, bool AClosing) {
  const std::u16string_view name = AClosing ? u"</think" : u"<think";
  if (AText.size() - AAt < name.size())
    return std::u16string::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = AText[AAt + i];
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c + 32);
    if (c != name[i])
      return std::u16string::npos;
  }
  size_t at = AAt + name.size();
  if (at < AText.size() && AText[at] == u'>')
    return at + 1;
  if (at == AText.size() || AText[at] > 32)
    return std::u16string::npos;
  while (at < AText.size() && AText[at] != u'>') {
    if (AClosing && AText[at] > 32)
      return std::u16string::npos;
    ++at;
  }
  return at < AText.size() ? at + 1 : std::u16string::npos;
}

// The first tag at or after AFrom: its start and end, or npos for both.
std::pair<size_t, size_t> FirstTag(const std::u16string& AText, size_t AFrom, bool AClosing) {
  for (size_t at = AFrom; at < AText.size(); ++at) {
    const size_t end = TagEndAt(AText, at, AClosing);
    if (end != std::u16string::npos)
      return {at, end};
  }
  return {std::u16string::npos, std::u16string::npos};
}

// ReasoningBlocks.h's rule, told the long way.
std::optional<std::u16string> ExpectedReply(const std::u16string& AText) {
  size_t answer = SkipSpace(AText, 0);
  const auto firstClose = FirstTag(AText, answer, true);
  const auto firstOpen = FirstTag(AText, answer, false);
  if (firstClose.first != std::u16string::npos && firstOpen.first > firstClose.first)
    answer = SkipSpace(AText, firstClose.second); // opened in the prompt
  else if (TagEndAt(AText, answer, false) == std::u16string::npos)
    return AText;
  for (size_t open; (open = TagEndAt(AText, answer, false)) != std::u16string::npos;) {
    const auto close = FirstTag(AText, open, true);
    if (close.first == std::u16string::npos)
      return std::nullopt; // cut off inside the reasoning
    answer = SkipSpace(AText, close.second);
  }
  if (answer == AText.size())
    return std::nullopt; // nothing but reasoning
  return AText.substr(answer);
}

void CheckText(const TTextAnswer& AAnswer) {
  if (!AAnswer.Text)
    return;
  const std::optional<std::u16string> reply = ReplyWithoutReasoning(*AAnswer.Text);
  FUZZ_CHECK(reply == ExpectedReply(*AAnswer.Text));
}

// AText written by the body writer in both answer forms, read back.
void CheckWrittenAnswers(const std::u16string& AText, const std::u16string& AThinking) {
  const std::u16string expected = fuzz::WithoutLoneSurrogates(AText);
  TJsonBody generate;
  generate.StartObject();
  generate.Key("model");
  generate.String(u"llama3.2:latest");
  generate.Key("response");
  generate.String(AText);
  generate.Key("done");
  generate.Bool(true);
  generate.Key("done_reason");
  generate.String(AThinking);
  generate.EndObject();
  TTextAnswer answer;
  FUZZ_CHECK(!ReadGenerateAnswer(generate.Text(), answer).Failed());
  FUZZ_CHECK(answer.Text == expected);
  FUZZ_CHECK(answer.DoneReason == fuzz::WithoutLoneSurrogates(AThinking));
  FUZZ_CHECK(answer.Error.empty());

  TJsonBody chat;
  chat.StartObject();
  chat.Key("message");
  chat.StartObject();
  chat.Key("role");
  chat.String(u"assistant");
  chat.Key("thinking"); // never in the text, before or after it
  chat.String(AThinking);
  chat.Key("content");
  chat.String(AText);
  chat.Key("thinking");
  chat.String(AThinking);
  chat.EndObject();
  chat.Key("error");
  chat.String(AThinking);
  chat.EndObject();
  FUZZ_CHECK(!ReadChatAnswer(chat.Text(), answer).Failed());
  FUZZ_CHECK(answer.Text == expected);
  FUZZ_CHECK(answer.Error == fuzz::WithoutLoneSurrogates(AThinking));
  CheckText(answer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  const std::string_view content(reinterpret_cast<const char*>(AData), ASize);
  for (const bool chat : {false, true}) {
    TTextAnswer answer;
    FUZZ_CHECK(
        !(chat ? ReadChatAnswer(content, answer) : ReadGenerateAnswer(content, answer)).Failed());
    TTextAnswer strict;
    if (StrictAnswer(content, chat, strict))
      FUZZ_CHECK(Same(answer, strict));
    CheckText(answer);
  }

  // The bytes as UTF-16 units, split in two: the text and the reasoning beside it.
  const std::u16string units = fuzz::Utf16ByPairs(content);
  const size_t half = units.size() / 2;
  CheckWrittenAnswers(units.substr(0, half), units.substr(half));
  return 0;
}
