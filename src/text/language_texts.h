// A text of the program's own in its four languages, and the one place that picks a language
// by the session's code. Every message, date word and heading the program writes itself is a
// constant table of this type, so a new language or a changed code touches nothing else.
#pragma once

#include <string_view>

namespace text {

// The four forms in code page 850: Catalan, Spanish, Galician, Occitan. Any code but SPA, GLG
// and OCI is Catalan.
struct LanguageTexts {
  std::string_view cat, spa, glg, oci;

  constexpr std::string_view In(std::string_view languageCode) const {
    if (languageCode == "SPA") return spa;
    if (languageCode == "GLG") return glg;
    if (languageCode == "OCI") return oci;
    return cat;
  }
};

}  // namespace text
