// Builds request bodies: compact JSON, members in the order they are added, pure ASCII. Strings
// escape \" \\ \b \t \n \f \r, and every other code unit below 32 or from 128 up as \uXXXX
// (upper-case hex), a lone surrogate too, so the body is always valid JSON whatever the text.
// It checks no nesting rules: the caller pairs Start/End and puts a Key before each member.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kalvor {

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
  void Bool(bool AValue);
  // Integral values are written without a fraction (1, -2); others with at most 15 significant
  // digits (0.7, and 1.2 for the 1.2000000000000002 that 3.2 - 2 gives), or as many as it takes
  // to stay within the range of a double at its ends. Not finite: null.
  void Number(double AValue);
  // An integer written as one, whatever its size (a count the server reads as an integer).
  void Integer(int64_t AValue);

  // The text built so far; complete once every object and array is closed.
  const std::string& Text() const;
  // Hands the text over without copying it; the body is empty afterwards.
  std::string TakeText();

private:
  struct TImpl;
  std::unique_ptr<TImpl> fImpl;
};

// Appends AText to AOut as a quoted JSON string by the rules above.
void AppendJsonString(std::string& AOut, std::u16string_view AText);

} // namespace kalvor
