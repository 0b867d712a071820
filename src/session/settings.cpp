#include "session/settings.h"

#include <cctype>

#include "platform/file.h"

namespace session {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Upper-case folding of the C locale: the suite's names are plain ASCII, and accented letters
// are left as they are.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

SettingsFile SettingsFile::Parse(std::string_view contents) {
  SettingsFile file;
  // An editor's UTF-8 signature would otherwise hide the first section header.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (contents.starts_with(kByteOrderMark)) contents.remove_prefix(kByteOrderMark.size());
  while (!contents.empty()) {
    // A CR ends a line and the LF after it belongs to that end. A lone LF ends a line too:
    // settings files edited on this host have no CR, and a value running on into the next
    // line would never be what the administrator meant.
    const std::size_t end = contents.find_first_of("\r\n");
    std::string_view line = contents.substr(0, end);
    if (end == std::string_view::npos) {
      contents = {};
    } else {
      const bool crlf =
          contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n';
      contents.remove_prefix(end + (crlf ? 2 : 1));
    }

    line = line.substr(0, line.find(';'));
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (TrimBlanks(line).empty()) continue;

    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = name.substr(0, name.find(']'));
      file.sections_.push_back({Folded(TrimBlanks(name)), {}});
      continue;
    }
    // Lines before the first header belong to no section and are never keys.
    if (file.sections_.empty()) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    file.sections_.back().keys.emplace_back(Folded(name), line.substr(equals + 1));
  }
  return file;
}

std::string SettingsFile::Find(std::string_view section, std::string_view key) const {
  const std::string wantedSection = Folded(TrimBlanks(section));
  const std::string wantedKey = Folded(TrimBlanks(key));
  std::string value;
  // Only the first section of the name is searched, even when a later one has the key.
  for (const Section& s : sections_) {
    if (s.name != wantedSection) continue;
    for (const auto& [name, text] : s.keys) {
      if (name == wantedKey) {
        value = text;
        break;
      }
    }
    break;
  }
  if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string FindSetting(std::string_view contents, std::string_view section, std::string_view key) {
  return SettingsFile::Parse(contents).Find(section, key);
}

std::string ReadSetting(SettingsFiles& files, std::string_view file, std::string_view section,
                        std::string_view key) {
  const auto parsed = files.Get(file);
  return parsed ? parsed->Find(section, key) : std::string();
}

std::string ReadSetting(std::string_view file, std::string_view section, std::string_view key) {
  // The installation's Nerl.ini and the session's two files, and room to spare.
  static SettingsFiles files(&SettingsFile::Parse, 4);
  return ReadSetting(files, file, section, key);
}

text::TextSettings MakeTextSettings(std::string rootDir) {
  return text::TextSettings(
      [nerlIni = std::move(rootDir) + "Nerl.ini"](std::string_view section, std::string_view key) {
        return ReadSetting(nerlIni, section, key);
      });
}

}  // namespace session
