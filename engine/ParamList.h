// The parameter-list text that accompanies every request: items separated by a carriage return,
// each "name=value"; names compare without regard to case and the first item of a name counts.
// Nothing here trims: blanks and line feeds are ordinary characters.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

class TParamList {
public:
  explicit TParamList(std::vector<std::u16string> AItems) : fItems(std::move(AItems)) {}

  const std::vector<std::u16string>& Items() const { return fItems; }

  // The value of the first item named AName, or nullopt when no item has that name.
  std::optional<std::u16string> Value(std::u16string_view AName) const;
  bool Has(std::u16string_view AName) const { return Value(AName).has_value(); }

private:
  std::vector<std::u16string> fItems;
};

std::unique_ptr<TParamList> ParamList(std::u16string_view AText);

double ParamFloat(const TParamList& AList, std::u16string_view AName, double ADefault);
int32_t ParamInt(const TParamList& AList, std::u16string_view AName, int32_t ADefault);
std::u16string ParamStr(const TParamList& AList, std::u16string_view AName,
                        std::u16string_view ADefault);

// The number readers on their own, for other texts that follow the same number rules.
std::optional<double> TextToFloat(std::u16string_view AText);
std::optional<int32_t> TextToInt(std::u16string_view AText);

} // namespace kalvor
