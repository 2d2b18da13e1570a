#include "ModelMatch.h"

#include "engine/Text.h"

#include <string>

namespace kalvor {

bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID) {
  return AEntryID == AModelID || ContainsText(AEntryID, std::u16string(AModelID) + u":latest");
}

} // namespace kalvor
