/*
 * Looks up user-visible texts by number in a fixed two-language table. GetLocalizedText writes
 * into the caller's string only when it finds a text; LocalizedText wraps it and turns a miss into
 * an empty string. The table is constant, so no call depends on an earlier one.
 */
#include "kalvor/install/LocalizedText.h"

#include "kalvor/Addresses.h"

namespace kalvor {

namespace {

// A row without English counts as having no text; a row with English needs German too, because
// only English is tested for null.
struct TLocalizedRow {
  const char16_t* English;
  const char16_t* German;
};

// The text ID is the row's position, so the null row holds number 4 and keeps later IDs from
// shifting. Callers replace "%s" themselves.
constexpr TLocalizedRow kTexts[] = {
    {u"Preparing\u2026", u"Vorbereitung\u2026"},
    {u"Deleting\u2026", u"L\u00F6sche\u2026"},
    {u"Downloading %s. This can take some time\u2026",
     u"Lade %s. Das kann eine Weile dauern\u2026"},
    {u"This Plugin relies on Kalvor Application to run language models.",
     u"Dieses Plugin basiert auf der Kalvor-Anwendung, um Sprachmodelle auszuf\u00FChren."},
    {nullptr, nullptr},
    {u"This extension requires installation of the \"Kalvor\" component.\r\rPress \"Next\" to open "
     u"the Web Site to download && install the required component.",
     u"Diese Erweiterung erfordert die Komponente \"Kalvor\", die kostenlos erh\u00E4ltlich "
     u"ist.\r\rKlicken Sie \"Weiter\", um die Web Seite nun zu \u00F6ffnen und laden/installieren "
     u"Sie die Komponente\u2026"},
    {u"More Models\u2026", u"Mehr Modelle\u2026"},
    {u"Select AI models to download and install.",
     u"W\u00E4hlen Sie AI Modelle, die heruntergeladen und installiert werden sollen."},
    {u"No language model has been selected.\r\rPlease select a language model from the list or "
     u"press \"Cancel\".",
     u"Kein Sprachmodell wurde ausgew\u00E4hlt.\r\rBitte w\u00E4hlen Sie ein Sprachmodell aus der "
     u"Liste aus oder w\u00E4hlen Sie \"Abbrechen\"."},
    {kPluginHelpURLEnglish, kPluginHelpURLGerman},
};

} // namespace

void GetLocalizedText(int32_t ALang, int32_t ATextID, std::u16string& S) {
  // With ten rows, IDs 0 to 9 pass; -1 and 10 leave S as it was.
  if (ATextID < 0 || ATextID >= static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0])))
    return;
  const TLocalizedRow& row = kTexts[ATextID];
  if (!row.English)
    return;
  // Every language other than German gets English.
  S = ALang == kLangGerman ? row.German : row.English;
}

std::u16string LocalizedText(int32_t ALang, int32_t ATextID) {
  std::u16string text;
  GetLocalizedText(ALang, ATextID, text);
  return text;
}

} // namespace kalvor
