#include "JsonBody.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kalvor {

namespace {
// Most bodies are small; one allocation of this size holds them whole.
constexpr size_t kInitialCapacity = 256;
} // namespace

struct TJsonBody::TImpl {
  std::string Text;
  // Everything before Text: written text and a borrowed string after each.
  std::vector<TJsonPart> Parts;
  // One character per open object or array, '1' once it holds a value (a comma comes next);
  // shallow nesting fits the string's own storage.
  std::string Filled;
  bool AfterKey = false;

  TImpl() { Text.reserve(kInitialCapacity); }

  void BeforeValue() {
    if (AfterKey) {
      AfterKey = false;
      return;
    }
    if (!Filled.empty()) {
      if (Filled.back() == '1')
        Text.push_back(',');
      Filled.back() = '1';
    }
  }
  void Open(char ABracket) {
    BeforeValue();
    Text.push_back(ABracket);
    Filled.push_back('0');
  }
  void Close(char ABracket) {
    Text.push_back(ABracket);
    if (!Filled.empty())
      Filled.pop_back();
  }
};

TJsonBody::TJsonBody() : fImpl(std::make_unique<TImpl>()) {}
TJsonBody::~TJsonBody() = default;

void TJsonBody::StartObject() {
  fImpl->Open('{');
}
void TJsonBody::EndObject() {
  fImpl->Close('}');
}
void TJsonBody::StartArray() {
  fImpl->Open('[');
}
void TJsonBody::EndArray() {
  fImpl->Close(']');
}

void TJsonBody::Key(std::string_view AName) {
  fImpl->BeforeValue();
  // Member names are the engine's own ASCII words; anything else goes the long way.
  const bool plain = std::all_of(AName.begin(), AName.end(), [](char c) {
    return c >= 32 && c < 127 && c != '"' && c != '\\';
  });
  if (plain) {
    fImpl->Text.push_back('"');
    fImpl->Text.append(AName);
    fImpl->Text.push_back('"');
  } else {
    AppendJsonString(fImpl->Text, Utf8ToUtf16(AName));
  }
  fImpl->Text.push_back(':');
  fImpl->AfterKey = true;
}

void TJsonBody::String(std::u16string_view AText) {
  fImpl->BeforeValue();
  AppendJsonString(fImpl->Text, AText);
}

void TJsonBody::BorrowedString(std::u16string_view AText) {
  fImpl->BeforeValue();
  fImpl->Parts.push_back({std::move(fImpl->Text), AText, true});
  fImpl->Text = std::string();
}

void TJsonBody::Bool(bool AValue) {
  fImpl->BeforeValue();
  fImpl->Text.append(AValue ? "true" : "false");
}

void TJsonBody::Number(double AValue) {
  fImpl->BeforeValue();
  char digits[32];
  std::to_chars_result written{};
  if (!std::isfinite(AValue)) {
    fImpl->Text.append("null"); // JSON has no infinity or NaN
    return;
  }
  if (AValue == std::trunc(AValue) && std::fabs(AValue) < 9.0e15) {
    written = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(AValue));
  } else {
    // 15 digits are what a double holds exactly in decimal; the noise that arithmetic leaves in
    // the 16th and 17th digit (3.2 - 2) would otherwise reach the server.
    written = std::to_chars(digits, digits + sizeof digits, AValue, std::chars_format::general, 15);
    // Near the ends of the range, rounding to 15 digits can step outside it (the largest double
    // would become infinity); the shortest exact form always reads back as the value itself.
    double readBack = 0;
    const auto read = std::from_chars(digits, written.ptr, readBack);
    if (read.ec != std::errc() || !std::isfinite(readBack) || (readBack == 0) != (AValue == 0))
      written = std::to_chars(digits, digits + sizeof digits, AValue);
  }
  fImpl->Text.append(digits, written.ptr);
}

void TJsonBody::Integer(int64_t AValue) {
  fImpl->BeforeValue();
  char digits[24];
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, AValue);
  fImpl->Text.append(digits, written.ptr);
}

const std::string& TJsonBody::Text() const {
  return fImpl->Text;
}

std::string TJsonBody::TakeText() {
  std::string text = fImpl->Parts.empty() ? std::move(fImpl->Text) : JoinedJson(TakeParts());
  fImpl->Text.clear();
  fImpl->Filled.clear();
  fImpl->AfterKey = false;
  return text;
}

std::vector<TJsonPart> TJsonBody::TakeParts() {
  std::vector<TJsonPart> parts = std::move(fImpl->Parts);
  parts.push_back({std::move(fImpl->Text), {}, false});
  fImpl->Text.clear();
  fImpl->Parts.clear();
  fImpl->Filled.clear();
  fImpl->AfterKey = false;
  return parts;
}

std::string JoinedJson(const std::vector<TJsonPart>& AParts) {
  size_t length = 0;
  for (const TJsonPart& part : AParts)
    length += part.Written.size() + (part.HasBorrowed ? JsonEscapedLength(part.Borrowed) + 2 : 0);
  std::string text;
  text.reserve(length + kJsonEscapeSlack);
  for (const TJsonPart& part : AParts) {
    text += part.Written;
    if (part.HasBorrowed)
      AppendJsonString(text, part.Borrowed);
  }
  return text;
}

} // namespace kalvor
