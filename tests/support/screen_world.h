// What a test that draws needs around it: an installation root in a temporary folder, a
// Catalan session with the house palette, an 80 x 25 virtual console, the screen over them, and
// the number separators the tests' masks are written for. A fixture inherits it and adds the
// session values its own case needs.
#pragma once

#include "platform/environment.h"
#include "platform/virtual_console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "support/temp_dir.h"
#include "text/text_settings.h"

namespace testing_support {

struct ScreenWorld {
  ScreenWorld() {
    session.RootDir = root.Prefix();
    session.LanguageCode = "CAT";
    session.StylePalette = {{{15, 0}, {7, 1}, {0, 7}, {14, 4}, {1, 3}}};
    textSettings.decimalSeparator = '\'';
    textSettings.thousandsSeparator = '.';
  }

  TempDir root;
  session::Session session;
  platform::VirtualConsole console{25, 80};
  platform::MapEnvironment environment;
  screen::Screen screen{console, session, environment};
  text::TextSettings textSettings;
};

}  // namespace testing_support
