// How the text of a model's answer is cleaned before it reaches the host: the reasoning block
// that older servers put in front of a reasoning model's answer is dropped. Pure text rules; it
// must not trim or change an answer that has no such block.
#pragma once

#include <optional>
#include <string>

namespace kalvor {

// When AText begins (after white space, code 32 and below) with "<think>" and a "</think>"
// follows, the text after that "</think>" and the white space behind it; otherwise AText as it
// is. nullopt when the answer is nothing but reasoning: a leading "<think>" block that never
// closes, or one with nothing after it.
std::optional<std::u16string> ReplyWithoutReasoning(std::u16string AText);

} // namespace kalvor
