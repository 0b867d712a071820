// Screen texts in the session language. The program's texts are written in Catalan; one
// language file per program (LOCALE\<program>.LNG under the root) gives each Catalan text its
// Galician, Occitan and Spanish forms, four items an entry. Every lookup goes by the file as it
// is at that moment: its parsed entries are kept between lookups only while a stat shows the
// file unchanged (see file_memo.h). Failures are never reported: a text without a usable entry
// comes back as it was given.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "session/file_memo.h"
#include "session/session.h"

namespace session {

// A language file's entries by Catalan text: the first complete entry of each text; an entry
// cut short by the end of the file is none.
class LanguageTable {
 public:
  static LanguageTable Parse(std::string_view languageFile);
  // The item of `languageCode` ("SPA", "GLG", "OCI") for `text`; `text` itself for any other
  // code or a text without an entry.
  std::string Translate(std::string_view languageCode, std::string_view text) const;

 private:
  struct Texts {
    std::string galician, occitan, spanish;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Texts, Hash, std::equal_to<>> entries_;
};

using LanguageFiles = FileMemo<LanguageTable>;

// RootDir + "LOCALE\" + programCode + ".LNG".
std::string LanguageFilePath(const Session& session, std::string_view programCode);

// `text` in the session language. With LanguageCode "CAT" no file is touched; otherwise a
// readable language file is searched whatever its write permission, and a missing one is
// created empty (when it cannot be, the text comes back as given). The first form keeps the
// parsed files for the whole process: they hold nothing but what the files say, checked at
// every lookup, so sharing them changes no result.
std::string Translate(const Session& session, std::string_view programCode, std::string_view text);
std::string Translate(LanguageFiles& files, const Session& session, std::string_view programCode,
                      std::string_view text);

// The texts of one form or screen in the session language, all from one reading of the
// language file: a form whose texts came from two versions of the file would be neither. The
// file is looked at on the first text, as Translate does, and the same reading serves the rest.
class Translator {
 public:
  // Keeps what it needs of `session`, which need not outlive it.
  Translator(const Session& session, std::string_view programCode)
      : languageCode_(session.LanguageCode), path_(LanguageFilePath(session, programCode)) {}
  std::string Translate(std::string_view text);

 private:
  std::string languageCode_;
  std::string path_;
  bool looked_ = false;
  std::shared_ptr<const LanguageTable> table_;
};

// The lookup itself over the bytes of a language file: the first entry whose Catalan item is
// exactly `text` gives the item of `languageCode` ("SPA", "GLG", "OCI"); any other code, no
// entry, or an entry cut short by the end of the file gives `text`.
std::string TranslateWith(std::string_view languageFile, std::string_view languageCode,
                          std::string_view text);

}  // namespace session
