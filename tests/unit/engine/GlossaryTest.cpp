// The glossary's properties, its two entry texts, the element SaveToXML writes and the module's
// list released at unload.
#include "engine/unreached/AITranslation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kalvor {
namespace {

using TItems = std::vector<std::u16string>;

TEST(TGlossary, StartsEmptyAndKeepsItsProperties) {
  TGlossary g;
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_EQ(u"", g.Name());
  EXPECT_EQ(u"", g.ID());
  EXPECT_EQ(u"", g.FromLang());
  EXPECT_EQ(u"", g.ToLang());
  EXPECT_EQ(u"", g.DictionaryText());
  g.SetName(u"n");
  g.SetID(u"i");
  g.SetFromLang(u"de");
  g.SetToLang(u"en");
  EXPECT_EQ(u"n", g.Name());
  EXPECT_EQ(u"i", g.ID());
  EXPECT_EQ(u"de", g.FromLang());
  EXPECT_EQ(u"en", g.ToLang());
}

TEST(TGlossary, EntryTexts) {
  struct Case {
    const char* Name;
    TItems Entries;
    std::u16string Text;
    std::u16string ForParams;
  };
  // Both texts quote an entry that contains a quote or their own separator: carriage return for
  // the list text, semicolon for the params text. The params text also turns each equals sign into
  // a comma, so "x;y=z" becomes x;y,z and then, because of the semicolon, "x;y,z" in quotes. A
  // single empty entry is written as two quotes, since an empty text would mean no entries; with
  // two of them the separator alone tells.
  const Case cases[] = {
      {"no entries", {}, u"", u""},
      {"two entries",
       {u"Haus=house", u"Baum=tree"},
       u"Haus=house\rBaum=tree",
       u"Haus,house;Baum,tree"},
      {"every equals sign", {u"a=b=c"}, u"a=b=c", u"a,b,c"},
      {"semicolon quoted for params", {u"x;y=z"}, u"x;y=z", u"\"x;y,z\""},
      {"quotes doubled in both",
       {u"say \"hi\"=sag"},
       u"\"say \"\"hi\"\"=sag\"",
       u"\"say \"\"hi\"\",sag\""},
      {"carriage return quoted only in the list text", {u"a\rb=c"}, u"\"a\rb=c\"", u"a\rb,c"},
      {"one empty entry", {u""}, u"\"\"", u"\"\""},
      {"two empty entries", {u"", u""}, u"\r", u";"},
      {"empty sides", {u"a=", u"=b", u"c"}, u"a=\r=b\rc", u"a,;,b;c"},
      {"duplicates kept in order", {u"b=1", u"a=2", u"B=3"}, u"b=1\ra=2\rB=3", u"b,1;a,2;B,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlossary g;
    // Set directly, so that a fault in parsing could not hide one in writing.
    g.Dict = c.Entries;
    EXPECT_EQ(c.ForParams, g.DictionaryForParams());
    // Asked after DictionaryForParams: the list text still uses carriage returns.
    EXPECT_EQ(c.Text, g.DictionaryText());
    EXPECT_EQ(c.Entries.empty(), g.IsEmpty());
  }
}

TEST(TGlossary, SetDictionaryTextReplacesEntries) {
  struct Case {
    const char* Name;
    std::u16string Text;
    TItems Entries;
  };
  // The reverse of the list text. A separator always starts another entry, so "a=1\r" gives two,
  // the second empty, while an empty text gives none. Within quotes a carriage return belongs to
  // the entry.
  const Case cases[] = {
      {"empty text empties", u"", {}},
      {"carriage returns separate", u"a=1\rb=2", {u"a=1", u"b=2"}},
      {"separator at the end adds an empty entry", u"a=1\r", {u"a=1", u""}},
      {"two quotes are one empty entry", u"\"\"", {u""}},
      {"quoted entry keeps its carriage return", u"\"a\rb\"\rc", {u"a\rb", u"c"}},
      // Only LoadFromXML maps line ends; the list text itself treats a line feed as text.
      {"line feed is ordinary", u"a\r\nb", {u"a", u"\nb"}},
      {"blanks kept", u" a = b ", {u" a = b "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlossary g;
    // Filled beforehand so that appending to the old entries, or keeping them for an empty text,
    // would show.
    g.Dict = {u"old=1", u"old=2"};
    g.SetDictionaryText(c.Text);
    EXPECT_EQ(c.Entries, g.Dict);
    EXPECT_EQ(c.Entries.empty(), g.IsEmpty());
  }
}

// Raw format adds no indentation or line breaks, so the result can be compared as one exact
// string.
std::string RawXML(pugi::xml_node ANode) {
  std::ostringstream out;
  ANode.print(out, "", pugi::format_raw);
  return out.str();
}

TEST(TGlossary, SaveToXMLWritesTheElement) {
  struct Case {
    const char* Name;
    std::u16string GlossaryName, ID, FromLang, ToLang;
    TItems Entries;
    std::string Expected;
  };
  // The name and dict elements are written even when empty; id and the two languages appear only
  // when set. The last case passes two layers: the entry's quotes are doubled and the whole is
  // quoted by the list text, then XML escapes markup characters but leaves quotes in element text
  // as they are.
  const Case cases[] = {
      {"name only", u"n", u"", u"", u"", {}, "<glossary><name>n</name><dict/></glossary>"},
      {"empty name still written", u"", u"", u"", u"", {}, "<glossary><name/><dict/></glossary>"},
      {"all children in order",
       u"n",
       u"7",
       u"de",
       u"en",
       {u"Haus=house", u"Baum=tree"},
       "<glossary><name>n</name><id>7</id><fromlang>de</fromlang><tolang>en</tolang>"
       "<dict>Haus=house\rBaum=tree</dict></glossary>"},
      {"only the set languages",
       u"n",
       u"",
       u"",
       u"fr",
       {},
       "<glossary><name>n</name><tolang>fr</tolang><dict/></glossary>"},
      {"markup escaped, UTF-8 text",
       u"<a & b>",
       u"",
       u"",
       u"",
       {u"\"\u00c4\"=\U0001F600"},
       "<glossary><name>&lt;a &amp; b&gt;</name>"
       "<dict>\"\"\"\xc3\x84\"\"=\xf0\x9f\x98\x80\"</dict></glossary>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TGlossary g;
    g.SetName(c.GlossaryName);
    g.SetID(c.ID);
    g.SetFromLang(c.FromLang);
    g.SetToLang(c.ToLang);
    g.Dict = c.Entries;
    pugi::xml_document doc;
    pugi::xml_node parent = doc.append_child("glossaries");
    // An existing child shows that SaveToXML appends its element after it and leaves it in place.
    parent.append_child("first");
    g.SaveToXML(parent);
    EXPECT_EQ("<glossaries><first/>" + c.Expected + "</glossaries>", RawXML(parent));
  }
}

// Counts destructor calls in a variable outside the object, which can still be read once the
// glossary is gone. The variable must outlive the list's entries.
class TCountedGlossary : public TGlossary {
public:
  explicit TCountedGlossary(int& ADestroyed) : fDestroyed(ADestroyed) {}
  ~TCountedGlossary() override { ++fDestroyed; }

private:
  int& fDestroyed;
};

TEST(Glossaries, ReleasedAtUnload) {
  int destroyed = 0;
  for (int i = 0; i < 3; ++i)
    Glossaries().push_back(std::make_unique<TCountedGlossary>(destroyed));
  ReleaseGlossaries();
  EXPECT_EQ(3, destroyed);
  EXPECT_TRUE(Glossaries().empty());
  // A plain clear() would keep the vector's buffer; zero capacity shows that the storage is given
  // back too.
  EXPECT_EQ(0u, Glossaries().capacity());
  // Releasing an empty list again must destroy nothing more, so the count stays at 3.
  ReleaseGlossaries();
  EXPECT_EQ(3, destroyed);
}

} // namespace
} // namespace kalvor
