/*
 * Parses a text into a rapidjson document and looks up members and strings in it. Parsing first
 * patches surrogate escapes the parser would reject, copying the text only when one is found. The
 * lookups give nullptr or nullopt for a missing member or a wrong type, and a member pointer is
 * good only while the reader lives.
 */
#include "JsonRead.h"

#include "platform/ParseInt.h"
#include "platform/Utf16.h"

#include <cstring>
#include <new>

namespace kalvor {

void* TThrowingAllocator::Malloc(size_t ASize) {
  return ASize ? ::operator new(ASize) : nullptr;
}

void* TThrowingAllocator::Realloc(void* AOriginal, size_t AOriginalSize, size_t ANewSize) {
  if (ANewSize == 0) {
    Free(AOriginal);
    return nullptr;
  }
  // Allocated before the old block is freed, so a throw leaves the original intact.
  void* grown = ::operator new(ANewSize);
  if (AOriginal) {
    std::memcpy(grown, AOriginal, AOriginalSize < ANewSize ? AOriginalSize : ANewSize);
    Free(AOriginal);
  }
  return grown;
}

void TThrowingAllocator::Free(void* APointer) noexcept {
  ::operator delete(APointer);
}

// The document keeps the allocator's address, so the buffer, allocator and document must stay
// declared in this order.
TJsonReader::TJsonReader() : fAllocator(fBuffer, sizeof fBuffer), fDocument(&fAllocator) {}

bool TJsonReader::Parse(std::string_view AText) {
  // Must outlive the parse, since the view may point into it; the document copies its strings.
  std::string repaired;
  const std::string_view text = RepairLoneSurrogates(AText, repaired);
  fDocument.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  return !fDocument.HasParseError();
}

const TJsonValue* JsonMember(const TJsonValue& AObject, const char* AName) {
  // FindMember asserts on a value that is not an object.
  if (!AObject.IsObject())
    return nullptr;
  const auto member = AObject.FindMember(AName);
  return member == AObject.MemberEnd() ? nullptr : &member->value;
}

std::optional<std::u16string> JsonString(const TJsonValue& AValue) {
  if (!AValue.IsString())
    return std::nullopt;
  // The explicit length keeps text after an embedded NUL.
  return Utf8ToUtf16(std::string_view(AValue.GetString(), AValue.GetStringLength()));
}

std::optional<std::u16string> JsonStringMember(const TJsonValue& AObject, const char* AName) {
  const TJsonValue* member = JsonMember(AObject, AName);
  return member ? JsonString(*member) : std::nullopt;
}

namespace {

// The code unit of the \uXXXX escape at AAt, or -1 when there is none.
long EscapedUnit(std::string_view AText, size_t AAt) {
  if (AAt + 6 > AText.size() || AText[AAt] != '\\' || AText[AAt + 1] != 'u')
    return -1;
  long unit = 0;
  for (size_t i = AAt + 2; i < AAt + 6; ++i) {
    const int digit = HexDigitValue(static_cast<unsigned char>(AText[i]));
    if (digit < 0)
      return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHighSurrogate(long AUnit) {
  return AUnit >= 0xD800 && AUnit <= 0xDBFF;
}
bool IsLowSurrogate(long AUnit) {
  return AUnit >= 0xDC00 && AUnit <= 0xDFFF;
}

} // namespace

std::string_view RepairLoneSurrogates(std::string_view AText, std::string& AStorage) {
  constexpr char kReplacement[] = "\\uFFFD";
  std::string* patched = nullptr;
  // Outside strings a backslash is no JSON anyway, so every backslash starts an escape.
  for (size_t at = AText.find('\\'); at != std::string_view::npos; at = AText.find('\\', at)) {
    const long unit = EscapedUnit(AText, at);
    if (unit < 0) {
      at += 2; // an escape of another kind, or a broken one the parser reports
      continue;
    }
    if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(AText, at + 6))) {
      at += 12;
      continue;
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      if (!patched) {
        AStorage.assign(AText);
        patched = &AStorage;
      }
      // Six characters replace six, so offsets found in AText stay right in the copy.
      patched->replace(at, 6, kReplacement);
    }
    at += 6;
  }
  return patched ? std::string_view(*patched) : AText;
}

} // namespace kalvor
