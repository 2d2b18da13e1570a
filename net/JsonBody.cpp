#include "JsonBody.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace kalvor {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& AOut, char16_t AUnit) {
  const char escape[6] = {'\\', 'u', kHex[(AUnit >> 12) & 0xF], kHex[(AUnit >> 8) & 0xF],
                          kHex[(AUnit >> 4) & 0xF], kHex[AUnit & 0xF]};
  AOut.append(escape, 6);
}

} // namespace

void AppendJsonString(std::string& AOut, std::u16string_view AText) {
  AOut.reserve(AOut.size() + AText.size() + 2);
  AOut.push_back('"');
  const char16_t* p = AText.data();
  const char16_t* const end = p + AText.size();
  while (p < end) {
    // Plain ASCII runs are the common case: copy them without per-character branching below.
    const char16_t* run = p;
    while (p < end && *p >= 32 && *p < 128 && *p != u'"' && *p != u'\\')
      ++p;
    if (p > run) {
      const size_t at = AOut.size();
      AOut.resize(at + (p - run));
      char* out = &AOut[at];
      for (const char16_t* q = run; q < p; ++q)
        *out++ = static_cast<char>(*q);
    }
    if (p == end)
      break;
    const char16_t c = *p++;
    switch (c) {
    case u'"':
      AOut.append("\\\"");
      break;
    case u'\\':
      AOut.append("\\\\");
      break;
    case u'\b':
      AOut.append("\\b");
      break;
    case u'\t':
      AOut.append("\\t");
      break;
    case u'\n':
      AOut.append("\\n");
      break;
    case u'\f':
      AOut.append("\\f");
      break;
    case u'\r':
      AOut.append("\\r");
      break;
    default:
      AppendUnicodeEscape(AOut, c);
    }
  }
  AOut.push_back('"');
}

struct TJsonBody::TImpl {
  rapidjson::StringBuffer Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> Writer{Buffer};
  std::string Scratch;
  mutable std::string Text;
};

TJsonBody::TJsonBody() : fImpl(std::make_unique<TImpl>()) {}
TJsonBody::~TJsonBody() = default;

void TJsonBody::StartObject() { fImpl->Writer.StartObject(); }
void TJsonBody::EndObject() { fImpl->Writer.EndObject(); }
void TJsonBody::StartArray() { fImpl->Writer.StartArray(); }
void TJsonBody::EndArray() { fImpl->Writer.EndArray(); }

void TJsonBody::Key(std::string_view AName) {
  fImpl->Writer.Key(AName.data(), static_cast<rapidjson::SizeType>(AName.size()));
}

void TJsonBody::String(std::u16string_view AText) {
  auto& scratch = fImpl->Scratch;
  scratch.clear();
  AppendJsonString(scratch, AText);
  fImpl->Writer.RawValue(scratch.data(), scratch.size(), rapidjson::kStringType);
}

void TJsonBody::Bool(bool AValue) { fImpl->Writer.Bool(AValue); }

void TJsonBody::Number(double AValue) {
  if (std::isfinite(AValue) && AValue == std::trunc(AValue) && std::fabs(AValue) < 9.0e15)
    fImpl->Writer.Int64(static_cast<int64_t>(AValue));
  else if (std::isfinite(AValue))
    fImpl->Writer.Double(AValue);
  else
    fImpl->Writer.Null(); // JSON has no infinity or NaN
}

const std::string& TJsonBody::Text() const {
  fImpl->Text.assign(fImpl->Buffer.GetString(), fImpl->Buffer.GetSize());
  return fImpl->Text;
}

std::string TJsonBody::TakeText() {
  std::string text(fImpl->Buffer.GetString(), fImpl->Buffer.GetSize());
  fImpl->Buffer.Clear();
  return text;
}

} // namespace kalvor
