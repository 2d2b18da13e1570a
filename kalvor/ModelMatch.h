// The one rule by which an installed model counts as a requested model being installed; the
// catalogue, the options page and the install flow all apply it.
#pragma once

#include <string_view>

namespace kalvor {

// Whether the installed model AEntryID counts as AModelID being installed: the same id, or an id
// that contains AModelID's ":latest" form.
bool EntryProvidesModel(std::u16string_view AEntryID, std::u16string_view AModelID);

} // namespace kalvor
