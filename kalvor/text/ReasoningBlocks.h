// How the text of a model's answer is cleaned before it reaches the host: the reasoning that a
// reasoning model puts in front of its answer is dropped. Pure text rules; it must not trim or
// change an answer that has no such block.
#pragma once

#include <optional>
#include <string>

namespace kalvor {

// AText without its leading reasoning: after white space (code 32 and below), any number of
// blocks from an opening tag "<think>" (ASCII case aside, attributes allowed) to the next closing
// tag "</think>", with the white space behind each; or, when a closing tag comes before any opening
// tag, everything up to it (the template opened the block in the prompt). Otherwise AText as it
// is, also when it merely mentions the tags. nullopt when the answer is nothing but reasoning: a
// leading block that never closes, or nothing after the blocks.
std::optional<std::u16string> ReplyWithoutReasoning(std::u16string AText);

} // namespace kalvor
