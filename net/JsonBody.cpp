#include "JsonBody.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace kalvor {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// How a code unit below 128 is written: 0 as itself, a letter for a backslash escape, or 'u'
// for \u00XX.
struct TAsciiEscapes {
  char Kind[128];
  constexpr TAsciiEscapes() : Kind() {
    for (int c = 0; c < 32; ++c)
      Kind[c] = 'u';
    Kind['\b'] = 'b';
    Kind['\t'] = 't';
    Kind['\n'] = 'n';
    Kind['\f'] = 'f';
    Kind['\r'] = 'r';
    Kind['"'] = '"';
    Kind['\\'] = '\\';
  }
};
constexpr TAsciiEscapes kEscapes;

size_t EscapedLength(std::u16string_view AText) {
  size_t length = AText.size() + 2; // the quotes
  for (const char16_t c : AText) {
    if (c >= 128)
      length += 5;
    else if (const char kind = kEscapes.Kind[c])
      length += kind == 'u' ? 5 : 1;
  }
  return length;
}

char* WriteUnicodeEscape(char* AOut, char16_t AUnit) {
  *AOut++ = '\\';
  *AOut++ = 'u';
  *AOut++ = kHex[(AUnit >> 12) & 0xF];
  *AOut++ = kHex[(AUnit >> 8) & 0xF];
  *AOut++ = kHex[(AUnit >> 4) & 0xF];
  *AOut++ = kHex[AUnit & 0xF];
  return AOut;
}

// Room for the few closing characters that follow a large string, so they do not make the
// buffer grow to twice its size.
constexpr size_t kClosingSlack = 64;

} // namespace

void AppendJsonString(std::string& AOut, std::u16string_view AText) {
  // Measuring first lets a text of many megabytes be written into exactly one allocation.
  const size_t length = EscapedLength(AText);
  const size_t at = AOut.size();
  if (AOut.capacity() < at + length)
    AOut.reserve(at + length + kClosingSlack);
  AOut.resize(at + length);
  char* out = &AOut[at];
  *out++ = '"';
  for (const char16_t c : AText) {
    if (c >= 128) {
      out = WriteUnicodeEscape(out, c);
    } else if (const char kind = kEscapes.Kind[c]) {
      if (kind == 'u') {
        out = WriteUnicodeEscape(out, c);
      } else {
        *out++ = '\\';
        *out++ = kind;
      }
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out = '"';
}

struct TJsonBody::TImpl {
  std::string Text;
  // One entry per open object or array: whether it holds a value already (a comma comes next).
  std::vector<bool> Filled;
  bool AfterKey = false;

  void BeforeValue() {
    if (AfterKey) {
      AfterKey = false;
      return;
    }
    if (!Filled.empty()) {
      if (Filled.back())
        Text.push_back(',');
      Filled.back() = true;
    }
  }
  void Open(char ABracket) {
    BeforeValue();
    Text.push_back(ABracket);
    Filled.push_back(false);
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
  std::u16string name(AName.begin(), AName.end());
  AppendJsonString(fImpl->Text, name);
  fImpl->Text.push_back(':');
  fImpl->AfterKey = true;
}

void TJsonBody::String(std::u16string_view AText) {
  fImpl->BeforeValue();
  AppendJsonString(fImpl->Text, AText);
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
  if (AValue == std::trunc(AValue) && std::fabs(AValue) < 9.0e15)
    written = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(AValue));
  else
    // 15 digits are what a double holds exactly in decimal; the noise that arithmetic leaves in
    // the 16th and 17th digit (3.2 - 2) would otherwise reach the server.
    written = std::to_chars(digits, digits + sizeof digits, AValue, std::chars_format::general, 15);
  fImpl->Text.append(digits, written.ptr);
}

const std::string& TJsonBody::Text() const {
  return fImpl->Text;
}

std::string TJsonBody::TakeText() {
  std::string text = std::move(fImpl->Text);
  fImpl->Text.clear();
  fImpl->Filled.clear();
  fImpl->AfterKey = false;
  return text;
}

} // namespace kalvor
