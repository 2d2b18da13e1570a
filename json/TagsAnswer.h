// Reading the listing answer: {"models":[{"name":"llama3.2:latest",...},...]}. Only the names
// are taken; everything else in it is ignored.
#pragma once

#include "net/Failure.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvor {

// The model names of AContent in answer order, at most kMaxListedModels of them. An element
// without a string "name" is skipped and the others are still listed, and so is a name that holds
// a NUL character (the host reads every text only up to its first NUL); a text that is not JSON
// or has no "models" array lists nothing. Neither is a failure: only running out of memory is
// (kind OutOfMemory, ANames then empty).
TFailure ReadTagsAnswer(std::string_view AContent, std::vector<std::u16string>& ANames) noexcept;

} // namespace kalvor
