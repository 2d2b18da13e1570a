// The tag names the host protects, read from its value whatever separates them.
#include "kalvor/text/translation/TranslationTags.h"
#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace kalvor {
namespace {

TEST(ProtectedTagNames, AnySeparatorsAndBrackets) {
  struct TCase {
    std::u16string Value;
    std::vector<std::u16string> Names;
  } cases[] = {
      {u"b,i", {u"b", u"i"}},
      {u"code", {u"code"}},
      {u"<b>;<code>", {u"b", u"code"}},
      {u"</B> | x:y, my-tag\r\n", {u"b", u"x:y", u"my-tag"}},
      {u"b,b,B", {u"b"}},
      {u"", {}},
      {u" ,;<> 3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Value));
    EXPECT_EQ(ProtectedTagNames(c.Value), c.Names);
  }
}

} // namespace
} // namespace kalvor
