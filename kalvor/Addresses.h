// The web addresses the engine hands out, defined once: the model server project's home page,
// its documentation and download page, and the host product's help pages for this plug-in.
#pragma once

namespace kalvor {

inline constexpr char16_t kServerHomePageURL[] = u"https://kalvor.org/";
inline constexpr char16_t kServerDocumentationURL[] =
    u"https://github.com/kalvor/kalvor/tree/main/docs";
inline constexpr char16_t kServerDownloadURL[] = u"https://kalvor.org/download";
inline constexpr char16_t kPluginHelpURLEnglish[] = u"https://www.corvanta.com/help/ai/kalvor";
inline constexpr char16_t kPluginHelpURLGerman[] = u"https://www.corvanta.de/hilfe/ki/kalvor";

// Where the model server listens. Loopback by address, so no name lookup or IPv6 attempt sits in
// front of the connect time-out.
inline constexpr char16_t kServerBaseURL[] = u"http://127.0.0.1:11434/api";

} // namespace kalvor
