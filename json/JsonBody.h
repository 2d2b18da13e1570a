// Builds request bodies: compact JSON, members in the order they are added, pure ASCII. Strings
// escape \" \\ \b \t \n \f \r, and every other code unit below 32 or from 128 up as \uXXXX
// (upper-case hex), a lone surrogate too, so the body is always valid JSON whatever the text.
// It checks no nesting rules: the caller pairs Start/End and puts a Key before each member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// A piece of a body: text already written, then a borrowed string still to be written (quoted
// and escaped) after it, if any.
struct TJsonPart {
  std::string Written;
  std::u16string_view Borrowed;
  bool HasBorrowed = false;
};

class TJsonBody {
public:
  TJsonBody();
  ~TJsonBody();
  TJsonBody(const TJsonBody&) = delete;
  TJsonBody& operator=(const TJsonBody&) = delete;

  void StartObject();
  void EndObject();
  void StartArray();
  void EndArray();
  void Key(std::string_view AName);
  void String(std::u16string_view AText);
  // Writes AText as a string without copying or escaping it now: it is written when the body is
  // (TakeText, or its parts read while they are sent), so a long text is not held a second time.
  // AText MUST stay valid and unchanged until then.
  void BorrowedString(std::u16string_view AText);
  void Bool(bool AValue);
  // Integral values are written without a fraction (1, -2); others with at most 15 significant
  // digits (0.7, and 1.2 for the 1.2000000000000002 that 3.2 - 2 gives), or as many as it takes
  // to stay within the range of a double at its ends. Not finite: null.
  void Number(double AValue);
  // An integer written as one, whatever its size (a count the server reads as an integer).
  void Integer(int64_t AValue);

  // The text built so far; complete once every object and array is closed. Without borrowed
  // strings only: after one it holds what was written since.
  const std::string& Text() const;
  // Hands the text over, with every borrowed string written; the body is empty afterwards.
  std::string TakeText();
  // Hands the body over as its parts, borrowed strings still unwritten; the body is empty
  // afterwards. A body without borrowed strings is one part.
  std::vector<TJsonPart> TakeParts();

private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

// The whole text of a body given as parts, every borrowed string written.
std::string JoinedJson(const std::vector<TJsonPart>& AParts);

// Appends AText to AOut as a quoted JSON string by the rules above.
void AppendJsonString(std::string& AOut, std::u16string_view AText);

// The bytes AText takes escaped by the rules above, without the quotes.
size_t JsonEscapedLength(std::u16string_view AText);
// The room beyond JsonEscapedLength that WriteJsonEscaped may write into (and leave undefined).
inline constexpr size_t kJsonEscapeSlack = 8;
// Writes AText escaped, without the quotes, at AOut, which MUST have room for
// JsonEscapedLength(AText) + kJsonEscapeSlack bytes; returns the end of what it wrote. A text cut
// anywhere is written piece by piece into the same bytes as whole.
char* WriteJsonEscaped(char* AOut, std::u16string_view AText);

} // namespace kalvor
