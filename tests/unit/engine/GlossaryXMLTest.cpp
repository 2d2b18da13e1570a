// LoadFromXML on parsed text: which children it reads, the line-end rule of "dict", and input
// that is broken or hostile, which must load without crashing.
#include "engine/unreached/AITranslation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvor {
namespace {

using TItems = std::vector<std::u16string>;

// The five values of a glossary that loading can change, used both as starting state and as
// expectation.
struct TFields {
  std::u16string Name, ID, FromLang, ToLang;
  TItems Entries;
};

// Each value differs from what the cases load, so a field that was left alone can be told from one
// that was read.
const TFields kBefore{u"old name", u"old id", u"xx", u"yy", {u"old=1"}};

void Fill(TGlossary& AGlossary, const TFields& AFields) {
  AGlossary.SetName(AFields.Name);
  AGlossary.SetID(AFields.ID);
  AGlossary.SetFromLang(AFields.FromLang);
  AGlossary.SetToLang(AFields.ToLang);
  AGlossary.Dict = AFields.Entries;
}

// Uses EXPECT throughout, so one run reports every field that differs and not just the first.
void ExpectFields(const TFields& AExpected, const TGlossary& AGlossary) {
  EXPECT_EQ(AExpected.Name, AGlossary.Name());
  EXPECT_EQ(AExpected.ID, AGlossary.ID());
  EXPECT_EQ(AExpected.FromLang, AGlossary.FromLang());
  EXPECT_EQ(AExpected.ToLang, AGlossary.ToLang());
  EXPECT_EQ(AExpected.Entries, AGlossary.Dict);
}

TEST(TGlossary, LoadFromXML) {
  struct Case {
    const char* Name;
    std::string XML; // its document element is handed to LoadFromXML
    TFields Expected;
  };
  // An absent child keeps its field, whereas a present but empty one clears it. In "dict" a CR LF
  // pair or a lone line feed becomes one carriage return before the entries are split, whether it
  // was typed raw or as a reference. LF followed by CR is no pair: a=1&#10;&#13;b=2 turns into two
  // carriage returns and so has an empty entry in the middle. The mapping also reaches into quoted
  // entries, where the carriage return then stays as text.
  const Case cases[] = {
      {"all children",
       "<g><name>n</name><id>7</id><fromlang>de</fromlang><tolang>en</tolang>"
       "<dict>a=1&#13;b=2</dict></g>",
       {u"n", u"7", u"de", u"en", {u"a=1", u"b=2"}}},
      {"missing children keep the fields",
       "<glossary><name>n</name></glossary>",
       {u"n", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"nothing at all", "<glossary/>", kBefore},
      {"empty children empty the fields",
       "<glossary><name/><id/><fromlang/><tolang/><dict/>"
       "</glossary>",
       {u"", u"", u"", u"", {}}},
      {"raw CR LF pairs",
       "<glossary><dict>a=1\r\nb=2\r\n</dict></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {u"a=1", u"b=2", u""}}},
      {"CR LF pairs as references",
       "<glossary><dict>a=1&#13;&#10;b=2&#13;&#10;c=3</dict></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {u"a=1", u"b=2", u"c=3"}}},
      {"line feeds alone",
       "<glossary><dict>a=1\nb=2&#10;c=3</dict></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {u"a=1", u"b=2", u"c=3"}}},
      {"LF CR is two separators",
       "<glossary><dict>a=1&#10;&#13;b=2</dict></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {u"a=1", u"", u"b=2"}}},
      {"quoted entry keeps its line end as CR",
       "<glossary><dict>\"a&#13;&#10;b\"&#13;&#10;c</dict></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {u"a\rb", u"c"}}},
      {"first of several children",
       "<glossary><name>one</name><name>two</name></glossary>",
       {u"one", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"own element name plays no part",
       "<other><id>9</id></other>",
       {u"old name", u"9", u"xx", u"yy", {u"old=1"}}},
      {"attributes ignored",
       "<glossary name=\"a\" id=\"b\"><dict a=\"x=y\"/></glossary>",
       {u"old name", u"old id", u"xx", u"yy", {}}},
      {"grandchildren not looked at", "<glossary><x><name>deep</name></x></glossary>", kBefore},
      {"CDATA text",
       "<glossary><name><![CDATA[a<b&c]]></name></glossary>",
       {u"a<b&c", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"mixed content gives the first text",
       "<glossary><name>a<b/>c</name></glossary>",
       {u"a", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"element without text gives empty",
       "<glossary><name><b>x</b></name></glossary>",
       {u"", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"blanks-only text kept",
       "<glossary><name>  </name></glossary>",
       {u"  ", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"references decoded",
       "<glossary><name>&lt;&#xC4;&#128512;&quot;</name></glossary>",
       {u"<\u00c4\U0001F600\"", u"old id", u"xx", u"yy", {u"old=1"}}},
      {"language values not validated",
       "<glossary><fromlang>?!</fromlang><tolang> de-DE "
       "</tolang></glossary>",
       {u"old name", u"old id", u"?!", u" de-DE ", {u"old=1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    pugi::xml_document doc;
    // These inputs are all well formed, so a parse error ends the test here and is not mistaken
    // for a loading error.
    ASSERT_TRUE(doc.load_string(c.XML.c_str(), kGlossaryXMLParseOptions));
    TGlossary g;
    // Starts each case from the same filled glossary; on an empty one, keeping a field and
    // clearing it would look alike.
    Fill(g, kBefore);
    g.LoadFromXML(doc.document_element());
    ExpectFields(c.Expected, g);
  }
}

std::string Repeat(const std::string& AText, size_t ACount) {
  std::string out;
  for (size_t i = 0; i < ACount; ++i)
    out += AText;
  return out;
}

// Whatever the parser makes of hostile text, loading its first "glossary" element (or the null
// node when there is none) completes and reads only what is there.
TEST(TGlossary, LoadFromUntrustedXML) {
  struct Case {
    const char* Name;
    std::string XML;
    std::u16string ExpectedName;
  };
  // The expected name shows how far loading got: "old name" means that no name child was found,
  // other values are what the parser kept. Text cut off in the middle still yields "ab", and
  // unknown entities stay as written. In "deep nesting" a name sits below 200000 levels and comes
  // first in the document, yet "top" is expected because only direct children count. The large
  // inputs also check that neither depth nor number of children nor text length stops the load.
  const Case cases[] = {
      {"empty document", "", u"old name"},
      {"not XML", "Haus=house", u"old name"},
      {"lone angle bracket", "<", u"old name"},
      {"cut inside the name", "<glossary><name>ab", u"ab"},
      {"unclosed name", "<glossary><name>ab</glossary>", u"ab"},
      {"unknown entity kept, out-of-range reference replaced",
       "<glossary><name>a&bogus;b&#xFFFFFFFF;c&#;</name></glossary>",
       u"a&bogus;b\ufffd\ufffd\ufffd\ufffdc&#;"},
      {"internal entities not expanded",
       "<!DOCTYPE glossary [<!ENTITY e \"" + Repeat("x", 64) +
           "\">]><glossary><name>&e;&e;</name></glossary>",
       u"&e;&e;"},
      {"invalid UTF-8 becomes U+FFFD", "<glossary><name>a\xff\xc3(b</name></glossary>",
       u"a\ufffd\ufffd(b"},
      {"surrogate reference becomes U+FFFD", "<glossary><name>&#xD800;x</name></glossary>",
       u"\ufffdx"},
      {"NUL reference ends the text", "<glossary><name>a&#0;b</name></glossary>", u"a"},
      {"deep nesting",
       "<glossary>" + Repeat("<a>", 200000) + "<name>deep</name>" + Repeat("</a>", 200000) +
           "<name>top</name></glossary>",
       u"top"},
      {"many children", "<glossary>" + Repeat("<x/>", 100000) + "<name>last</name></glossary>",
       u"last"},
      {"long text", "<glossary><name>" + Repeat("n", 1 << 20) + "</name></glossary>",
       std::u16string(1 << 20, u'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    pugi::xml_document doc;
    // The parse result is not checked, since several inputs are malformed on purpose. pugixml
    // keeps the part of the tree it had built before the error, and that part is what gets loaded.
    doc.load_buffer(c.XML.data(), c.XML.size(), kGlossaryXMLParseOptions);
    TGlossary g;
    Fill(g, kBefore);
    // child() returns a null node when there is no such element, so cases like "not XML" take the
    // same path as an absent glossary.
    g.LoadFromXML(doc.child("glossary"));
    EXPECT_EQ(c.ExpectedName, g.Name());
    // None of the inputs has an id child, so a changed ID would mean that something was read from
    // the wrong place.
    EXPECT_EQ(kBefore.ID, g.ID());
  }
}

TEST(TGlossary, LoadFromNullNodeChangesNothing) {
  TGlossary g;
  Fill(g, kBefore);
  // A default-constructed node is pugixml's null node, and looking up children on it gives null
  // nodes again. All five fields are compared here, where the table above looks at just two.
  g.LoadFromXML(pugi::xml_node());
  ExpectFields(kBefore, g);
}

} // namespace
} // namespace kalvor
