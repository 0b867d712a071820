#include "session/language.h"

#include "platform/file.h"
#include "session/item_reader.h"

namespace session {

LanguageTable LanguageTable::Parse(std::string_view languageFile) {
  LanguageTable table;
  ItemReader reader(languageFile);
  while (!reader.AtEnd()) {
    std::string key = reader.ReadItem();
    if (reader.AtEnd()) break;
    // The entry's items in file order: Galician, Occitan, Spanish.
    Texts texts;
    texts.galician = reader.ReadItem();
    texts.occitan = reader.ReadItem();
    texts.spanish = reader.ReadItem();
    if (reader.Overran()) break;
    table.entries_.try_emplace(std::move(key), std::move(texts));
  }
  return table;
}

std::string LanguageTable::Translate(std::string_view languageCode, std::string_view text) const {
  const auto found = entries_.find(text);
  if (found != entries_.end()) {
    if (languageCode == "SPA") return found->second.spanish;
    if (languageCode == "GLG") return found->second.galician;
    if (languageCode == "OCI") return found->second.occitan;
  }
  return std::string(text);
}

std::string LanguageFilePath(const Session& session, std::string_view programCode) {
  return session.RootDir + "LOCALE\\" + std::string(programCode) + ".LNG";
}

std::string TranslateWith(std::string_view languageFile, std::string_view languageCode,
                          std::string_view text) {
  return LanguageTable::Parse(languageFile).Translate(languageCode, text);
}

namespace {

// One program has one language file; room for a few more costs nothing.
LanguageFiles& ProcessLanguageFiles() {
  static LanguageFiles files(&LanguageTable::Parse, 4);
  return files;
}

// The parsed language file as it is now; null when there is none to read. The suite creates a
// missing language file, so that translators find it in place.
std::shared_ptr<const LanguageTable> CurrentTable(LanguageFiles& files, const std::string& path) {
  // Read first: an installation keeps LOCALE read-only for operators, and a file that cannot
  // be opened for writing is still the translation.
  if (auto table = files.Get(path)) return table;
  platform::File file;
  (void)file.Open(path, platform::Share::kReadWriteShared, true);
  return nullptr;
}

}  // namespace

std::string Translate(LanguageFiles& files, const Session& session, std::string_view programCode,
                      std::string_view text) {
  if (session.LanguageCode == "CAT") return std::string(text);
  const auto table = CurrentTable(files, LanguageFilePath(session, programCode));
  return table ? table->Translate(session.LanguageCode, text) : std::string(text);
}

std::string Translate(const Session& session, std::string_view programCode, std::string_view text) {
  return Translate(ProcessLanguageFiles(), session, programCode, text);
}

std::string Translator::Translate(std::string_view text) {
  if (languageCode_ == "CAT") return std::string(text);
  if (!looked_) {
    table_ = CurrentTable(ProcessLanguageFiles(), path_);
    looked_ = true;
  }
  return table_ ? table_->Translate(languageCode_, text) : std::string(text);
}

}  // namespace session
