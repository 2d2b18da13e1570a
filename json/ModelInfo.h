// Reading what the server tells about models' context windows: the running models (ps) and one
// model's details (show). Both are optional knowledge: an answer that does not say gives nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvor {

// {"models":[{"name":"llama3.2:latest","model":"llama3.2:latest","context_length":8192},...]}:
// the context length of the running model whose name or model is AModel. Never throws.
std::optional<int64_t> ReadRunningContext(std::string_view AContent,
                                          std::u16string_view AModel) noexcept;

// {"model_info":{"general.architecture":"llama","llama.context_length":131072,...}}: the
// model's own context length. Never throws.
std::optional<int64_t> ReadModelContextLength(std::string_view AContent) noexcept;

} // namespace kalvor
