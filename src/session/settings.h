// The reader of the suite's settings files (sections, keys, values; ';' comments). Every lookup
// goes by the file as it is at that moment, so a file edited while the program runs shows at
// the next lookup; its parsed sections are kept between lookups only while a stat shows the file
// unchanged (see file_memo.h). Nothing here writes a file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/file_memo.h"
#include "text/text_settings.h"

namespace session {

// A settings file's sections in file order, with their key lines in order; names are kept
// folded to upper case and without surrounding blanks, values as written.
class SettingsFile {
 public:
  static SettingsFile Parse(std::string_view contents);
  // The value of the first key `key` in the first section `section`, one pair of enclosing
  // double quotes removed; the empty text when there is none.
  std::string Find(std::string_view section, std::string_view key) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> sections_;
};

using SettingsFiles = FileMemo<SettingsFile>;

// The value of `key` in `section` of the settings file at the suite path `file`; the empty
// text when the file, section or key is missing or the value is empty. Names compare without
// regard to letter case or surrounding blanks; one pair of enclosing double quotes is removed.
// The first form keeps the parsed files for the whole process: they hold nothing but what the
// files say, checked at every lookup, so sharing them changes no result.
std::string ReadSetting(std::string_view file, std::string_view section, std::string_view key);
std::string ReadSetting(SettingsFiles& files, std::string_view file, std::string_view section,
                        std::string_view key);

// The same lookup over a file's bytes already in memory.
std::string FindSetting(std::string_view contents, std::string_view section, std::string_view key);

// Text settings that read the Nerl.ini of the installation at `rootDir` (KAVROOT: a prefix),
// through ReadSetting, when each value is first needed.
text::TextSettings MakeTextSettings(std::string rootDir);

}  // namespace session
