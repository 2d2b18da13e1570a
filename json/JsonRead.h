// Reading JSON that comes from outside. The parser is iterative (deep nesting cannot exhaust the
// stack), strings are decoded leniently (broken UTF-8 and lone surrogate escapes become U+FFFD),
// and every allocation that fails throws std::bad_alloc instead of handing the parser a null
// pointer, so no answer can crash a reader: a text that is not JSON simply fails to parse.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// rapidjson's allocator concept over operator new: a failure throws std::bad_alloc.
class TThrowingAllocator {
public:
  static const bool kNeedFree = true;
  void* Malloc(size_t ASize);
  void* Realloc(void* AOriginal, size_t AOriginalSize, size_t ANewSize);
  static void Free(void* APointer) noexcept;
  bool operator==(const TThrowingAllocator&) const noexcept { return true; }
  bool operator!=(const TThrowingAllocator&) const noexcept { return false; }
};

using TJsonAllocator = rapidjson::MemoryPoolAllocator<TThrowingAllocator>;
using TJsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, TJsonAllocator>;
using TJsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, TJsonAllocator, TThrowingAllocator>;

// A document whose first values live in a buffer of its own: most answers are small, and only a
// large one makes the parser allocate.
class TJsonReader {
public:
  TJsonReader();
  TJsonReader(const TJsonReader&) = delete;
  TJsonReader& operator=(const TJsonReader&) = delete;

  // Parses the whole of AText; false when it is not one JSON value. Throws std::bad_alloc.
  bool Parse(std::string_view AText);
  const TJsonDocument& Document() const { return fDocument; }

private:
  char fBuffer[4096];
  TJsonAllocator fAllocator;
  TJsonDocument fDocument;
};

// The member AName of AObject when present, else nullptr.
const TJsonValue* JsonMember(const TJsonValue& AObject, const char* AName);

// The value as text when it is a string.
std::optional<std::u16string> JsonString(const TJsonValue& AValue);

// The string member AName of AObject, or nullopt when AObject is no object, the member is
// missing or it is not a string.
std::optional<std::u16string> JsonStringMember(const TJsonValue& AObject, const char* AName);

// AText with every \u escape of a surrogate that has no partner replaced by \uFFFD, so that the
// strict parser reads it; AText itself when there is none. The length never changes.
std::string_view RepairLoneSurrogates(std::string_view AText, std::string& AStorage);

} // namespace kalvor
