// A large glossary sent whole costs the server prompt time on every segment, so beyond a small
// size only the entries that the segment uses are sent.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace kalvor {

// Up to this many entries a glossary goes whole.
inline constexpr size_t kWholeGlossaryEntries = 50;

// The glossary value (entries separated by ";") to send with ASegment: all of AGlossary when it
// has at most kWholeGlossaryEntries entries, else the entries whose term (the text before the
// entry's first "," or "=") occurs in the segment, without regard to case, in their order. All
// terms are looked for in one pass over the segment. Empty when AStop is set meanwhile: the
// operation is being cancelled and sends nothing.
std::u16string GlossaryForSegment(std::u16string_view AGlossary, std::u16string_view ASegment,
                                  const std::atomic<bool>* AStop = nullptr);

} // namespace kalvor
