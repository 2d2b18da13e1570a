// The translation memory's bounds: the count and the bytes it keeps, the least recently used
// dropped first, a pair larger than the whole memory never kept.
#include "kalvor/text/translation/TranslationMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvor {
namespace {

std::u16string Key(int AIndex) {
  const std::string digits = std::to_string(AIndex);
  return std::u16string(digits.begin(), digits.end());
}

TEST(TranslationMemoryBounds, TheLeastRecentlyUsedGoFirst) {
  TTranslationMemory memory(3, 1 << 20);
  memory.Keep(u"a", u"A");
  memory.Keep(u"b", u"B");
  memory.Keep(u"c", u"C");
  ASSERT_EQ(memory.Find(u"a"), u"A"); // used: now "b" is the oldest
  memory.Keep(u"d", u"D");
  EXPECT_EQ(memory.Count(), 3u);
  EXPECT_EQ(memory.Find(u"b"), std::nullopt);
  EXPECT_EQ(memory.Find(u"a"), u"A");
  EXPECT_EQ(memory.Find(u"c"), u"C");
  EXPECT_EQ(memory.Find(u"d"), u"D");
  // Kept again: replaced, not counted twice.
  memory.Keep(u"c", u"CC");
  EXPECT_EQ(memory.Count(), 3u);
  EXPECT_EQ(memory.Find(u"c"), u"CC");
  memory.Clear();
  EXPECT_EQ(memory.Count(), 0u);
  EXPECT_EQ(memory.Bytes(), 0u);
  EXPECT_EQ(memory.Find(u"c"), std::nullopt);
}

TEST(TranslationMemoryBounds, TheBytesAreBounded) {
  const size_t maxBytes = 64 * 1024;
  TTranslationMemory memory(1000, maxBytes);
  const std::u16string text(4000, u'x'); // 8,130 bytes with its key and its bookkeeping
  for (int i = 0; i < 20; ++i) {
    memory.Keep(Key(i), text);
    EXPECT_LE(memory.Bytes(), maxBytes);
  }
  EXPECT_EQ(memory.Count(), 8u);
  EXPECT_EQ(memory.Find(Key(11)), std::nullopt);
  EXPECT_EQ(memory.Find(Key(12)), text);
  // Larger than everything the memory may hold: not kept, and nothing else dropped for it.
  memory.Keep(u"huge", std::u16string(maxBytes, u'y'));
  EXPECT_EQ(memory.Find(u"huge"), std::nullopt);
  EXPECT_EQ(memory.Count(), 8u);
}

TEST(TranslationMemoryBounds, TheLibrarysBoundsAreTenThousandAndSixteenMebibytes) {
  TTranslationMemory memory;
  for (int i = 0; i <= 10000; ++i)
    memory.Keep(Key(i), u"t");
  EXPECT_EQ(memory.Count(), 10000u);
  EXPECT_EQ(memory.Find(Key(0)), std::nullopt);
  EXPECT_EQ(memory.Find(Key(1)), u"t");
  memory.Clear();
  const std::u16string mebibyte(512 * 1024, u'x');
  for (int i = 0; i < 17; ++i)
    memory.Keep(Key(i), mebibyte);
  EXPECT_LE(memory.Bytes(), size_t{16} << 20);
  EXPECT_EQ(memory.Count(), 15u);
  EXPECT_EQ(memory.Find(Key(16)), mebibyte);
}

} // namespace
} // namespace kalvor
