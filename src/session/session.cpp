/*
 * Builds the Session from environment variables and three settings files. Each step relies on the
 * one before it: the temporary directory locates Sessio.ini and NerlTerm.ini, the terminal
 * directory stands in for an empty temporary directory, and the root locates Nerl.ini.
 */
#include "session/session.h"

#include "platform/file.h"
#include "session/settings.h"
#include "text/digits.h"

namespace session {
namespace {

// Directories get a trailing backslash unless they already end in one or are a drive alone.
void EndAsDirectory(std::string& dir) {
  // Example: "C:" and "C:\TMP\" stay as they are, "C:\TMP" becomes "C:\TMP\", and an empty path
  // stays empty.
  if (!dir.empty() && dir.back() != ':' && dir.back() != '\\') dir += '\\';
}

}  // namespace

Session SetUpSession(const platform::Environment& environment) {
  Session s;
  s.RootDir = environment.Get("KAVROOT");
  s.TempDir = environment.Get("KAVTMP");
  EndAsDirectory(s.TempDir);

  // This is built before the fallback below. With KAVTMP empty, Sessio.ini is sought in the
  // current directory, while NerlTerm.ini comes from the terminal directory.
  const std::string sessionFile = s.TempDir + "Sessio.ini";
  s.MenuTitle = " ";
  s.MenuTitle += ReadSetting(sessionFile, "Menu", "Titol");
  s.MenuTitle += ' ';
  s.HelpTopic = ReadSetting(sessionFile, "Menu", "NomMenu");

  s.TermDir = ReadSetting(sessionFile, "Terminal", "Dir");
  if (s.TermDir.empty()) {
    // On this host TERM names the terminal type; it stands for the terminal directory only
    // when it happens to name an existing directory.
    const std::string term = environment.Get("TERM");
    if (!term.empty() && platform::IsDirectory(term)) s.TermDir = term;
  }
  EndAsDirectory(s.TermDir);
  if (s.TempDir.empty()) s.TempDir = s.TermDir;

  const std::string terminalFile = s.TempDir + "NerlTerm.ini";
  const std::int16_t selection =
      text::RoundTo16(text::LeadingNumber(ReadSetting(terminalFile, "Pantalla", "Seleccio")));
  std::string palette = ReadSetting(terminalFile, "Pantalla", "Col" + std::to_string(selection));
  if (palette.empty()) palette = kDefaultPalette;
  for (std::size_t slot = 0; slot < 5; ++slot) {
    for (std::size_t part = 0; part < 2; ++part) {
      // Each slot spans four characters, two for the foreground and two for the background. The
      // default gives slot 0 15 on 0, slot 1 7 on 0, and slots 2 to 4 0 on 7.
      const std::size_t at = slot * 4 + part * 2;
      const std::string_view pair =
          at < palette.size() ? std::string_view(palette).substr(at, 2) : std::string_view();
      s.StylePalette[slot][part] = text::RoundTo16(text::LeadingNumber(pair));
    }
  }

  s.SessionDate = text::PackDigits(ReadSetting(terminalFile, "Sistema", "Data"));

  s.LanguageCode = text::FixedText(ReadSetting(terminalFile, "Sistema", "Idioma"), 3);
  // Only an all-blank code falls back to the installation's Nerl.ini.
  if (s.LanguageCode.find_first_not_of(' ') == std::string::npos) {
    s.LanguageCode = text::FixedText(ReadSetting(s.RootDir + "Nerl.ini", "Usuari", "Idioma"), 3);
  }

  // The CGI test runs first, so a web request on a Windows host is tagged CGI.
  if (!environment.Get("HTTP_USER_AGENT").empty() || !environment.Get("HTTP_ACCEPT").empty()) {
    s.PlatformTag = "CGI";
  } else if (!environment.Get("WINDIR").empty() || !environment.Get("SYSTEMROOT").empty()) {
    s.PlatformTag = "WIN";
  } else {
    s.PlatformTag = "DOS";
  }
  return s;
}

}  // namespace session
