/*
 * Feeds carriage-return separated texts to ParamList, checks how they split into items, then looks
 * values up by name through the string, integer and float readers. Those readers take a fallback,
 * returned when the name is absent or the value does not parse. The number tables use -1 as the
 * fallback, which no valid row expects.
 */
#include "engine/ParamList.h"

#include <gtest/gtest.h>

#include <optional>

namespace kalvor {
namespace {

// A quote that opens an item runs to its closing quote, so a \r inside does not split, and a
// doubled quote stands for one. Text after the closing quote begins a new item: "A=1"tail gives
// A=1 and tail. A final \r adds an empty item, yet empty text has none.
TEST(ParamList, SplitsItemsOnCarriageReturnOnly) {
  struct TCase {
    const char16_t* Text;
    std::vector<std::u16string> Items;
  } cases[] = {
      {u"", {}},
      {u"Model=llama3.2\rTop_k=40", {u"Model=llama3.2", u"Top_k=40"}},
      {u"A=1\r", {u"A=1", u""}},
      {u"A=1\r\nB=2", {u"A=1", u"\nB=2"}},
      {u"A=1\r\rB=2", {u"A=1", u"", u"B=2"}},
      {u" A = 1 ", {u" A = 1 "}},
      {u"\"Instruction=say \"\"hi\"\"\r\nnow\"\rB=2", {u"Instruction=say \"hi\"\r\nnow", u"B=2"}},
      {u"\"A=1\"tail\rB=2", {u"A=1", u"tail", u"B=2"}},
      {u"\"A=unterminated", {u"A=unterminated"}},
      {u"\"A=1\"\r", {u"A=1", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)));
    EXPECT_EQ(ParamList(c.Text)->Items(), c.Items);
  }
}

TEST(ParamList, ReadersFollowNameAndValueRules) {
  const auto list =
      ParamList(u"temperature=0.7\rModel = x\rA=1\rA=2\rInstruction=\rEq=a=b\rNoEquals");
  EXPECT_DOUBLE_EQ(ParamFloat(*list, u"Temperature", 9), 0.7);
  // Names are matched with their blanks: this item is called "Model ", so "Model" finds nothing.
  EXPECT_EQ(ParamStr(*list, u"Model", u"default"), u"default");
  EXPECT_EQ(ParamStr(*list, u"Model ", u"default"), u" x");
  // With duplicate names the first item wins.
  EXPECT_EQ(ParamInt(*list, u"A", 0), 1);
  EXPECT_EQ(ParamStr(*list, u"a", u""), u"1");
  // An empty value counts as present, so the fallback is not used.
  EXPECT_EQ(ParamStr(*list, u"Instruction", u"default"), u"");
  EXPECT_EQ(ParamStr(*list, u"Eq", u""), u"a=b");
  EXPECT_EQ(ParamStr(*list, u"NoEquals", u"default"), u"default");
  EXPECT_FALSE(list->Has(u"Missing"));
}

TEST(ParamList, LineFeedAfterSeparatorHidesTheName) {
  const auto list = ParamList(u"Temperature=0.7\r\nTop_k=20");
  // The second item's name is "\nTop_k", so the fallback 40 comes back, not 20.
  EXPECT_EQ(ParamInt(*list, u"Top_k", 40), 40);
  EXPECT_DOUBLE_EQ(ParamFloat(*list, u"Temperature", 1), 0.7);
}

// Leading blanks pass but a trailing one fails, and a value outside 32 bits gives the fallback
// instead of wrapping or clamping.
TEST(ParamList, IntegerValues) {
  struct TCase {
    const char16_t* Value;
    int32_t Expected;
  } cases[] = {
      {u"80", 80},
      {u"$50", 80},
      {u"80 ", -1},
      {u" 80", 80},
      {u"-12", -12},
      {u"+7", 7},
      {u"0x1F", 31},
      {u"$1f", 31},
      {u"", -1},
      {u"abc", -1},
      {u"2147483647", 2147483647},
      {u"2147483648", -1},
      {u"-2147483648", INT32_MIN},
      {u"1.5", -1},
      {u"0x", -1},
      {u"-", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Value, c.Value + std::char_traits<char16_t>::length(c.Value)));
    const auto list = ParamList(std::u16string(u"N=") + c.Value);
    // $50 is hexadecimal 80
    EXPECT_EQ(ParamInt(*list, u"N", -1), c.Expected);
  }
}

TEST(ParamList, FloatValues) {
  struct TCase {
    const char16_t* Value;
    double Expected;
  } cases[] = {
      {u"0.7", 0.7}, {u"1", 1},      {u"-2.5", -2.5}, {u"1e3", 1000}, {u"2.5E-1", 0.25},
      {u".5", 0.5},  {u"5.", 5},     {u"", -1},       {u"abc", -1},   {u"0,5", -1},
      {u"1e", -1},   {u"1.2.3", -1}, {u".", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Value, c.Value + std::char_traits<char16_t>::length(c.Value)));
    const auto list = ParamList(std::u16string(u"F=") + c.Value);
    EXPECT_DOUBLE_EQ(ParamFloat(*list, u"F", -1), c.Expected);
  }
}

} // namespace
} // namespace kalvor
