// PercentDecode: one character per escape from 1 to 255; anything else after "%" is dropped.
#include "net/PercentDecode.h"

#include "HTTPTestSupport.h"

namespace kalvor::test {
namespace {

TEST(PercentDecodeTest, Table) {
  struct TCase {
    std::u16string_view Text;
    std::u16string_view Expected;
  };
  static const TCase cases[] = {
      {u"", u""},
      {u"plain/path.txt", u"plain/path.txt"},
      {u"My%20Dir", u"My Dir"},
      {u"%41", u"A"},
      {u"%4a%4A", u"JJ"},
      {u"a%00b", u"ab"},
      {u"a%zzb", u"ab"},
      {u"a%4zb", u"ab"},
      {u"a%", u"a"},
      {u"a%4", u"a\x04"},
      {u"%ff", u"\u00ff"},
      {u"%C3%A4", u"\u00c3\u00a4"}, // UTF-8 bytes stay separate characters
      {u"%%41", u"1"},              // "%%4" is no hex number and takes "%4" with it
      {u"100%", u"100"},
      {u"%2541", u"%41"}, // decoded once only
      {u"\u00e4%20", u"\u00e4 "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Ascii(c.Text));
    EXPECT_EQ(PercentDecode(c.Text), c.Expected);
  }
}

} // namespace
} // namespace kalvor::test
