// The sizes past which something from the server is not taken in. A 32-bit host has 2 GB for
// everything; an answer is read into memory about four times over (bytes, parsed document, UTF-16
// text, the host's copy), so the limits keep the worst case far below that.
#pragma once

#include <cstddef>

namespace kalvor {

// One whole answer of the REST interface (listing, generation, chat, deletion). A text answer
// of tens of MB is no longer an answer; a 10 MiB translation still fits with room to spare.
inline constexpr size_t kMaxAnswerBytes = 32u * 1024 * 1024;

// The models read from one listing. A server keeps a few hundred at most (each is gigabytes);
// 100,000 keeps the options page fast and a 32-bit host far from its limit. A listing of
// more tiny entries, which still fits kMaxAnswerBytes, is hostile or broken: the rest is ignored.
inline constexpr size_t kMaxListedModels = 100000;

// One status line of a model download's stream; real ones are a few hundred bytes.
inline constexpr size_t kMaxPullLineBytes = 64u * 1024;

// Server text quoted in an error message, in UTF-16 code units, before it is cut with an ellipsis.
inline constexpr size_t kMaxQuotedErrorChars = 2000;

// A setting's value quoted in the message that refuses it (the address, the API choice, the
// proxy, the keep-alive time, the system's proxy), in UTF-16 code units, before the cut.
inline constexpr size_t kQuotedValueUnits = 200;

} // namespace kalvor
