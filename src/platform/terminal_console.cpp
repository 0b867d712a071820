#include "platform/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/cp850.h"
#include "platform/term_input.h"

// ncurses' term.h defines macros named after capabilities; none of them may leak below.
#undef columns
#undef lines

namespace platform {
namespace {

// Signal handlers may only touch these: flags, the wake-up pipe, and the bytes and terminal
// modes that put the terminal back. They are process-wide because signals are.
volatile sig_atomic_t gEndRequested = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;
int gWakePipe[2] = {-1, -1};
int gTerminalFd = -1;
struct termios gSavedModes;
volatile sig_atomic_t gModesSaved = 0;
volatile sig_atomic_t gTerminalActive = 0;
char gRestoreBytes[512];
volatile sig_atomic_t gRestoreLength = 0;

void Wake() {
  if (gWakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gWakePipe[1], &byte, 1);
  }
}

// Async-signal-safe: a write and tcsetattr.
void RestoreFromSignal() {
  if (!gTerminalActive) return;
  if (gRestoreLength > 0) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, gRestoreBytes, gRestoreLength);
  }
  if (gModesSaved) ::tcsetattr(gTerminalFd, TCSAFLUSH, &gSavedModes);
}

void OnEndSignal(int) {
  gEndRequested = 1;
  Wake();
}

void OnResize(int) {
  gResized = 1;
  Wake();
}

void OnStop(int) {
  const int saved = errno;
  RestoreFromSignal();
  ::raise(SIGSTOP);
  errno = saved;
}

void OnContinue(int) {
  gContinued = 1;
  Wake();
}

void OnCrash(int sig) {
  RestoreFromSignal();
  gTerminalActive = 0;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

std::string Capability(const char* name) {
  const char* value = ::tigetstr(const_cast<char*>(name));
  // terminfo's "absent" answer for a string capability is the pointer (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// Console colour order (blue 1, red 4) to ANSI order (red 1, blue 4).
// Mouse reporting (press, drag, SGR coordinates) on and off, and the kitty keyboard flags this
// program pushes (disambiguate, report releases, all keys as escapes, with their text) and pops.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr std::string_view kKittyPush = "\x1b[>27u";
constexpr std::string_view kKittyPop = "\x1b[<u";

constexpr int kAnsiOfConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The PC's VGA values of the 16 console colours: 6 is brown, not dark yellow.
constexpr std::uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The 256-colour index nearest to an RGB value among the fixed colours (the 6 x 6 x 6 cube
// and the grey ramp); the first 16 are left out because each terminal paints them its own way.
constexpr int Nearest256(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  auto level = [](int i) { return i == 0 ? 0 : 55 + 40 * i; };
  int best = 16;
  long bestDistance = -1;
  for (int index = 16; index < 256; ++index) {
    int cr, cg, cb;
    if (index < 232) {
      cr = level((index - 16) / 36);
      cg = level((index - 16) / 6 % 6);
      cb = level((index - 16) % 6);
    } else {
      cr = cg = cb = 8 + 10 * (index - 232);
    }
    const long distance = static_cast<long>(cr - r) * (cr - r) +
                          static_cast<long>(cg - g) * (cg - g) +
                          static_cast<long>(cb - b) * (cb - b);
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

constexpr std::array<int, 16> kPalette256OfConsole = [] {
  std::array<int, 16> indexes{};
  for (int i = 0; i < 16; ++i) indexes[static_cast<std::size_t>(i)] = Nearest256(kVgaColours[i]);
  return indexes;
}();

// Shown on a terminal smaller than the logical screen until the program gives its own text.
constexpr std::string_view kDefaultSmallNotice =
    "La finestra del terminal és massa petita. Amplieu-la fins a 80 x 25 com a mínim, o "
    "premeu Esc per sortir sense desar."_cp850;

// A text cut at blanks into lines of at most `width` characters (a longer word is cut hard).
std::vector<std::string> WrapWords(std::string_view text, int width) {
  const std::size_t room = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    if (word.empty()) break;
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      lines.push_back(line);
      line.clear();
    }
    while (word.size() > room) {
      lines.push_back(std::string(word.substr(0, room)));
      word.remove_prefix(room);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TerminalProfile ProfileOf(std::string_view term, int terminfoColours, std::string_view colorTerm,
                          std::string_view sty, std::string_view tmux) {
  TerminalProfile profile;
  profile.linuxConsole = term.starts_with("linux");
  // tmux may call itself "screen" too; its own variable tells them apart.
  profile.gnuScreen =
      (term.starts_with("screen") && tmux.empty()) || (!sty.empty() && !term.starts_with("tmux"));
  if (colorTerm == "truecolor" || colorTerm == "24bit") {
    profile.colours = TerminalProfile::Colours::kDirect;
  } else if (terminfoColours >= 256) {
    profile.colours = TerminalProfile::Colours::kPalette256;
  } else if (terminfoColours >= 16) {
    profile.colours = TerminalProfile::Colours::kSixteen;
  }
  return profile;
}

std::string ColourSgr(int consoleColour, bool background, TerminalProfile::Colours colours) {
  const int console = consoleColour & 15;
  const std::uint32_t rgb = kVgaColours[console];
  switch (colours) {
    case TerminalProfile::Colours::kDirect:
      return std::string("\x1b[") + (background ? "48" : "38") + ";2;" + std::to_string(rgb >> 16) +
             ";" + std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF) + "m";
    case TerminalProfile::Colours::kPalette256:
      return std::string("\x1b[") + (background ? "48" : "38") + ";5;" +
             std::to_string(kPalette256OfConsole[static_cast<std::size_t>(console)]) + "m";
    case TerminalProfile::Colours::kSixteen:
    case TerminalProfile::Colours::kEight: {
      const int ansi = kAnsiOfConsole[console & 7];
      // With eight colours a bright foreground is drawn bold (SetSgr's business) and a bright
      // background is the plain one.
      const bool bright = colours == TerminalProfile::Colours::kSixteen && (console & 8);
      const int base = bright ? (background ? 100 : 90) : (background ? 40 : 30);
      return "\x1b[" + std::to_string(base + ansi) + "m";
    }
  }
  return {};
}

std::string KeyModesOn(const TerminalProfile& profile) {
  // XTSAVE, then DECSET 1036 (meta sends escape). Terminals that know neither ignore both.
  if (profile.linuxConsole) return {};
  return "\x1b[?1036s\x1b[?1036h";
}

std::string KeyModesOff(const TerminalProfile& profile) {
  // XTRESTORE: the terminal's own setting, whatever it was.
  if (profile.linuxConsole) return {};
  return "\x1b[?1036r";
}

struct TerminalConsole::Impl {
  int inFd = 0;
  int outFd = 1;
  int modesFd = 0;  // the descriptor whose terminal modes are switched: input's, or output's
  TerminalProfile profile;
  std::string smcup, rmcup, civis, cnorm, cup, sgr0, bold, ss, se, bel;
  bool kittyPushed = false;
  bool restored = false;
  bool inputFinished = false;  // reporting stopped and the terminal asked: see FinishInput
  int escDelayMs = 25;

  int termRows = 25;
  int termColumns = 80;
  bool tooSmall = false;
  bool fullRepaint = true;
  // Outside the logical screen a larger terminal shows the background the program last cleared
  // its screen in.
  std::uint8_t marginAttribute = 0x07;
  bool marginsDirty = true;
  std::string smallNotice{kDefaultSmallNotice};

  std::vector<Cell> shown;  // what the terminal shows, per logical cell
  std::vector<bool> shownValid;
  int shownCursorSize = -1;
  int sgrFg = -1, sgrBg = -1;
  bool sgrBold = false;
  bool mouseOn = false;

  std::string out;
  TermInputParser parser;
  DoubleClickDetector clicks;
  std::deque<InputEvent> queue;

  // The terminal is asked what it speaks without waiting for the answer, which is taken from
  // the input whenever it comes. Device-attribute queries are counted, since every terminal
  // that answers them answers in order: the answer to the last one sent says that everything
  // sent before it has arrived.
  bool asksTerminal = false;  // input is the terminal, so its answers can be read
  int attributeQueries = 0;
  std::int64_t firstQueryMs = 0;
  std::int64_t roundTripMs = -1;  // from the first query to its answer, once it came

  void Send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(outFd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void SendOut() {
    Send(out);
    out.clear();
  }

  std::string CursorShapeBytes(int size) const {
    if (profile.linuxConsole) return size <= 50 ? "\x1b[?4c" : "\x1b[?6c";
    if (ss.empty()) return {};
    return ::tiparm(ss.c_str(), size <= 50 ? 4 : 2);  // steady underline, steady block
  }

  std::string RestoreBytes() const {
    std::string bytes(kMouseOff);
    if (kittyPushed) bytes += kKittyPop;
    bytes += "\x1b[?7h";
    bytes += KeyModesOff(profile);
    bytes += sgr0.empty() ? "\x1b[m" : sgr0;
    // Without an alternate screen (GNU screen's default) what was drawn stays: clear it and
    // leave the cursor on the last row, where the shell's prompt then starts.
    bytes += "\x1b[H\x1b[2J\x1b[999;1H";
    if (profile.linuxConsole) {
      bytes += "\x1b[?0c";
    } else if (!se.empty()) {
      bytes += se;
    }
    bytes += cnorm;
    bytes += rmcup;
    return bytes;
  }

  void ReadTerminalSize() {
    struct winsize ws {};
    if (::ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      termRows = ws.ws_row;
      termColumns = ws.ws_col;
    }
    tooSmall = termRows < kLogicalRows || termColumns < kLogicalColumns;
  }

  void SetSgr(std::uint8_t attribute) {
    const int fg = attribute & 0x0F;
    const int bg = attribute >> 4;
    const bool wantBold = profile.colours == TerminalProfile::Colours::kEight && (fg & 8);
    if (fg == sgrFg && bg == sgrBg && wantBold == sgrBold) return;
    if (sgrBold && !wantBold) {
      out += sgr0.empty() ? "\x1b[m" : sgr0;
      sgrFg = sgrBg = -1;
      sgrBold = false;
    }
    if (wantBold && !sgrBold) {
      out += bold.empty() ? "\x1b[1m" : bold;
      sgrBold = true;
    }
    if (fg != sgrFg) out += ColourSgr(fg, false, profile.colours);
    if (bg != sgrBg) out += ColourSgr(bg, true, profile.colours);
    sgrFg = fg;
    sgrBg = bg;
  }

  // Blanks every cell of a larger terminal outside the logical screen.
  void PaintMargins() {
    SetSgr(marginAttribute);
    if (termColumns > kLogicalColumns) {
      const std::string blanks(static_cast<std::size_t>(termColumns - kLogicalColumns), ' ');
      for (int r = 1; r <= std::min(kLogicalRows, termRows); ++r) {
        MoveTo(r, kLogicalColumns + 1);
        out += blanks;
      }
    }
    const std::string line(static_cast<std::size_t>(termColumns), ' ');
    for (int r = kLogicalRows + 1; r <= termRows; ++r) {
      MoveTo(r, 1);
      out += line;
    }
    marginsDirty = false;
  }

  void MoveTo(int row, int column) {
    if (!cup.empty()) {
      out += ::tiparm(cup.c_str(), row - 1, column - 1);
    } else {
      out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }
  }

  // What a signal writes to put the terminal back, replaced whole: a signal in between finds
  // either the old bytes or the new ones.
  void PublishRestoreBytes() const {
    const std::string bytes = RestoreBytes();
    sigset_t all, previous;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous);
    const std::size_t length = std::min(bytes.size(), sizeof gRestoreBytes);
    std::copy_n(bytes.begin(), length, gRestoreBytes);
    gRestoreLength = static_cast<sig_atomic_t>(length);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  }

  void AskAttributes() {
    if (attributeQueries++ == 0) firstQueryMs = NowMs();
    out += "\x1b[c";
  }

  // Every byte read from the terminal goes through here, so that an answer is acted on
  // whenever it arrives, between keys or with them.
  void TakeInput(std::string_view bytes, std::vector<InputEvent>& events) {
    const int kittyBefore = parser.kittyReplies();
    const int attributesBefore = parser.deviceAttributeReplies();
    parser.Feed(bytes, events);
    if (roundTripMs < 0 && attributesBefore == 0 && parser.deviceAttributeReplies() > 0) {
      roundTripMs = NowMs() - firstQueryMs;
    }
    if (kittyBefore == 0 && parser.kittyReplies() > 0 && !kittyPushed && !restored &&
        !inputFinished) {
      // Flags: disambiguate, report releases, all keys as escapes, with their text. Keys
      // typed before this still come in the legacy forms, which the parser reads as well.
      kittyPushed = true;
      Send(kKittyPush);
      PublishRestoreBytes();
    }
  }

  // Reads what has arrived without waiting; false at the end of input.
  bool ReadArrived(std::vector<InputEvent>& events) {
    struct pollfd pfd {
      inFd, POLLIN, 0
    };
    char buffer[4096];
    while (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(inFd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      TakeInput(std::string_view(buffer, static_cast<std::size_t>(n)), events);
    }
    return true;
  }

  // On the way out, after every reporting mode was switched off and the terminal asked once
  // more: reads until that answer came, so that no mouse report or answer still on its way
  // spills into the shell. A terminal that answered before gets up to four of its round trips
  // (at least 100 ms, at most a second: only a terminal gone away waits that long). One that
  // never answered is given 100 ms from the first query in all, the most a local terminal or
  // a fast network link takes; after that nothing is waited for.
  void DrainUntilAnswered() {
    const std::int64_t now = NowMs();
    const std::int64_t deadline = roundTripMs >= 0
                                      ? now + std::clamp<std::int64_t>(4 * roundTripMs, 100, 1000)
                                      : std::max(now, firstQueryMs + 100);
    std::vector<InputEvent> dropped;
    char buffer[4096];
    while (parser.deviceAttributeReplies() < attributeQueries) {
      const std::int64_t left = deadline - NowMs();
      if (left <= 0) return;
      struct pollfd pfd {
        inFd, POLLIN, 0
      };
      const int ready = ::poll(&pfd, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      const ssize_t n = ::read(inFd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      parser.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), dropped);
      dropped.clear();
    }
  }

  void Setup() {
    struct termios raw = gSavedModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(modesFd, TCSAFLUSH, &raw);
    out += smcup;
    out += "\x1b[?7l";  // no automatic margins: the last cell must not scroll the screen
    out += KeyModesOn(profile);
    if (kittyPushed) out += kKittyPush;
    out += civis;
    shownCursorSize = 0;
    sgrFg = sgrBg = -1;
    sgrBold = false;
    fullRepaint = true;
    SendOut();
  }
};

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string& error) {
  // Input may come from elsewhere (a closed or redirected input simply ends the run), but the
  // screen must be a terminal.
  if (!::isatty(1)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  const int modesFd = ::isatty(0) ? 0 : 1;
  int status = 0;
  if (::setupterm(nullptr, 1, &status) != 0) {
    error = "the terminal type in TERM is not known to terminfo";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  impl->profile = ProfileOf(variable("TERM"), ::tigetnum(const_cast<char*>("colors")),
                            variable("COLORTERM"), variable("STY"), variable("TMUX"));
  impl->smcup = Capability("smcup");
  impl->rmcup = Capability("rmcup");
  impl->civis = Capability("civis");
  impl->cnorm = Capability("cnorm");
  impl->cup = Capability("cup");
  impl->sgr0 = Capability("sgr0");
  impl->bold = Capability("bold");
  impl->ss = Capability("Ss");
  impl->se = Capability("Se");
  impl->bel = Capability("bel");
  if (impl->civis.empty()) impl->civis = "\x1b[?25l";
  if (impl->cnorm.empty()) impl->cnorm = "\x1b[?25h";
  if (impl->bel.empty()) impl->bel = "\a";
  const bool hasMouse = !Capability("kmous").empty() && !impl->profile.gnuScreen;
  if (const char* delay = std::getenv("ESCDELAY"); delay != nullptr && *delay != '\0') {
    impl->escDelayMs = std::clamp(std::atoi(delay), 1, 2000);
  }

  if (::tcgetattr(modesFd, &gSavedModes) != 0) {
    error = "the terminal modes cannot be read";
    return nullptr;
  }
  gModesSaved = 1;
  gTerminalFd = modesFd;
  if (gWakePipe[0] < 0 && ::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "no pipe for signals";
    return nullptr;
  }

  std::unique_ptr<TerminalConsole> console(new TerminalConsole(std::move(impl)));
  console->mouseButtons_ = hasMouse ? 3 : 0;
  Impl& m = *console->impl_;
  m.modesFd = modesFd;

  m.ReadTerminalSize();
  console->ResizeCells(kLogicalRows, kLogicalColumns);
  constexpr std::size_t kLogicalCells = std::size_t{kLogicalRows} * kLogicalColumns;
  m.shown.assign(kLogicalCells, Cell{});
  m.shownValid.assign(kLogicalCells, false);

  // Restore bytes first, so that a signal from here on finds them.
  m.PublishRestoreBytes();
  gTerminalActive = 1;

  Install(SIGTERM, OnEndSignal, 0);
  Install(SIGINT, OnEndSignal, 0);
  Install(SIGHUP, OnEndSignal, 0);
  Install(SIGQUIT, OnEndSignal, 0);
  Install(SIGPIPE, OnEndSignal, 0);
  Install(SIGWINCH, OnResize, SA_RESTART);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(sig, OnCrash, SA_RESETHAND);

  m.Setup();

  // Ask whether the terminal speaks the kitty keyboard protocol (which reports keypad keys and
  // the Alt release), and for its device attributes, which every terminal that answers at all
  // answers. Nothing waits for the answers: the screen is drawn at once, and the input takes
  // them when they come (a serial line or a scripted terminal may never answer).
  m.asksTerminal = modesFd == 0;
  if (m.asksTerminal) {
    m.out += "\x1b[?u";
    m.AskAttributes();
    m.SendOut();
  }
  return console;
}

TerminalConsole::TerminalConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

const volatile std::sig_atomic_t* TerminalConsole::EndRequestFlag() { return &gEndRequested; }

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::FinishInput() {
  Impl& m = *impl_;
  if (m.restored || m.inputFinished || !m.asksTerminal) return;
  m.inputFinished = true;
  // Everything that makes the terminal send on its own stops now, and the answer to the
  // question after it marks the end of what it sent before: the way out then finds it there.
  m.out += kMouseOff;
  m.mouseOn = false;
  if (m.kittyPushed) m.out += kKittyPop;
  m.kittyPushed = false;
  // A signal from here on must not pop the flags a second time.
  m.PublishRestoreBytes();
  m.AskAttributes();
  m.SendOut();
}

void TerminalConsole::Restore() {
  Impl& m = *impl_;
  if (m.restored) return;
  m.restored = true;
  m.out = m.RestoreBytes();
  if (m.asksTerminal && !m.inputFinished) m.AskAttributes();
  m.SendOut();
  gTerminalActive = 0;
  // Mouse reports and answers already on their way must not spill into the shell; what is
  // left after the last answer was typed after the end.
  if (m.asksTerminal) m.DrainUntilAnswered();
  ::tcflush(m.modesFd, TCIFLUSH);
  if (gModesSaved) ::tcsetattr(m.modesFd, TCSAFLUSH, &gSavedModes);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT, SIGSEGV,
                  SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::signal(sig, SIG_DFL);
  }
}

void TerminalConsole::CellChanged(int row, int column) {}

void TerminalConsole::Flush() {
  Impl& m = *impl_;
  if (m.restored) return;
  const int rows = Rows();
  const int columns = Columns();
  if (m.tooSmall) {
    m.out += m.sgr0.empty() ? "\x1b[m" : m.sgr0;
    m.out += "\x1b[H\x1b[2J";
    const std::string text = m.smallNotice + " (" + std::to_string(m.termColumns) + " x " +
                             std::to_string(m.termRows) + ")";
    int r = 0;
    for (const std::string& line : WrapWords(text, m.termColumns)) {
      if (++r > m.termRows) break;
      m.MoveTo(r, 1);
      m.out += Cp850ToUtf8(line);
    }
    m.sgrFg = m.sgrBg = -1;
    m.sgrBold = false;
    m.fullRepaint = true;
    m.SendOut();
    return;
  }
  if (m.fullRepaint) {
    m.out += m.sgr0.empty() ? "\x1b[m" : m.sgr0;
    m.sgrFg = m.sgrBg = -1;
    m.sgrBold = false;
    m.out += "\x1b[H\x1b[2J";
    std::fill(m.shownValid.begin(), m.shownValid.end(), false);
    m.fullRepaint = false;
    m.marginsDirty = true;
  }
  if (m.marginsDirty) m.PaintMargins();
  int lastRow = -1, lastColumn = -1;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(c - 1);
      const Cell& cell = CellAt(r, c);
      if (m.shownValid[i] && m.shown[i] == cell) continue;
      if (r != lastRow || c != lastColumn + 1) m.MoveTo(r, c);
      m.SetSgr(cell.attribute);
      AppendUtf8(m.out, Cp850Glyph(cell.ch));
      m.shown[i] = cell;
      m.shownValid[i] = true;
      lastRow = r;
      lastColumn = c;
    }
  }
  m.MoveTo(CursorRow(), CursorColumn());
  const int size = CursorSize();
  if (size != m.shownCursorSize) {
    if (size == 0) {
      m.out += m.civis;
    } else {
      m.out += m.CursorShapeBytes(size);
      m.out += m.cnorm;
    }
    m.shownCursorSize = size;
  }
  m.SendOut();
}

void TerminalConsole::Clear() {
  CellConsole::Clear();
  Impl& m = *impl_;
  if (m.marginAttribute != Attribute()) {
    m.marginAttribute = Attribute();
    m.marginsDirty = true;
  }
}

void TerminalConsole::SetSmallScreenNotice(std::string_view text) {
  impl_->smallNotice = std::string(text);
}

void TerminalConsole::DiscardPendingInput() {
  Impl& m = *impl_;
  // Through the parser, so that a terminal's answer among the dropped keys still counts.
  std::vector<InputEvent> dropped;
  m.ReadArrived(dropped);
  m.parser.Timeout(dropped);
  m.queue.clear();
}

void TerminalConsole::Suspend() {
  Impl& m = *impl_;
  if (m.restored) return;
  Flush();
  m.Send(m.RestoreBytes());
  if (gModesSaved) ::tcsetattr(m.modesFd, TCSADRAIN, &gSavedModes);
}

void TerminalConsole::Resume() {
  Impl& m = *impl_;
  if (m.restored) return;
  m.Setup();  // raw modes again, and a full repaint at the next flush
  if (m.mouseOn) m.Send(kMouseOn);
}

bool TerminalConsole::InputWaiting() {
  Impl& m = *impl_;
  if (!m.queue.empty()) return true;
  // An answer from the terminal is input but no event: read what came, and say yes only for
  // events, or for a key still arriving (WaitEvent completes it within the ESC wait).
  std::vector<InputEvent> events;
  const bool open = m.ReadArrived(events);
  m.queue.insert(m.queue.end(), events.begin(), events.end());
  return !m.queue.empty() || m.parser.Pending() || !open;
}

void TerminalConsole::SetMouseReporting(bool on) {
  Impl& m = *impl_;
  if (on == m.mouseOn || mouseButtons_ == 0 || m.restored || m.inputFinished) return;
  m.mouseOn = on;
  // Switched off at once, so that no report made while the program works reaches the input.
  m.Send(on ? kMouseOn : kMouseOff);
}

void TerminalConsole::PutClipboard(std::string_view text) {
  CellConsole::PutClipboard(text);
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string utf8 = Cp850ToUtf8(text);
  std::string encoded;
  for (std::size_t i = 0; i < utf8.size(); i += 3) {
    const std::uint32_t b0 = static_cast<unsigned char>(utf8[i]);
    const std::uint32_t b1 = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    const std::uint32_t b2 = i + 2 < utf8.size() ? static_cast<unsigned char>(utf8[i + 2]) : 0;
    const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    encoded += kBase64[(v >> 18) & 63];
    encoded += kBase64[(v >> 12) & 63];
    encoded += i + 1 < utf8.size() ? kBase64[(v >> 6) & 63] : '=';
    encoded += i + 2 < utf8.size() ? kBase64[v & 63] : '=';
  }
  impl_->out += "\x1b]52;c;" + encoded + "\a";
}

void TerminalConsole::Beep() { impl_->out += impl_->bel; }

void TerminalConsole::Pause(int milliseconds) {
  Flush();
  const std::int64_t until = NowMs() + std::max(milliseconds, 0);
  for (;;) {
    if (gEndRequested) {
      EndOfInput();
      return;
    }
    const std::int64_t left = until - NowMs();
    if (left <= 0) return;
    struct pollfd pfd {
      gWakePipe[0], POLLIN, 0
    };
    if (::poll(&pfd, 1, static_cast<int>(left)) > 0) {
      char drain[64];
      while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

InputEvent TerminalConsole::WaitEvent() {
  Impl& m = *impl_;
  for (;;) {
    if (gEndRequested) break;
    if (gContinued) {
      gContinued = 0;
      m.Setup();
      if (m.mouseOn) m.Send(kMouseOn);
    }
    if (gResized) {
      gResized = 0;
      m.ReadTerminalSize();
      m.fullRepaint = true;
    }
    bool leave = false;
    while (!m.queue.empty()) {
      InputEvent e = m.queue.front();
      m.queue.pop_front();
      // Nothing is typed into a screen that cannot be shown; a mouse event outside the
      // logical screen or while reporting is off is not the program's. Esc and Ctrl+C there
      // leave the run as the end of input does, since nothing else can.
      if (m.tooSmall) {
        if (e.kind == InputEvent::Kind::kKey && (e.code == 27 || e.code == 3)) {
          leave = true;
          break;
        }
        continue;
      }
      if (e.kind == InputEvent::Kind::kMouse) {
        if (!m.mouseOn || e.row > Rows() || e.column > Columns()) continue;
        m.clicks.Apply(e, NowMs());
        mouseRow_ = e.row;
        mouseColumn_ = e.column;
      }
      controlState_ = e.controlState;
      return e;
    }
    if (leave) break;
    Flush();
    struct pollfd fds[2] = {{m.inFd, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int timeout = m.parser.Pending() ? m.escDelayMs : -1;
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      std::vector<InputEvent> events;
      m.parser.Timeout(events);
      m.queue.insert(m.queue.end(), events.begin(), events.end());
      continue;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(gWakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char buffer[4096];
      const ssize_t n = ::read(m.inFd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // end of input or a hung-up terminal
      std::vector<InputEvent> events;
      m.TakeInput(std::string_view(buffer, static_cast<std::size_t>(n)), events);
      m.queue.insert(m.queue.end(), events.begin(), events.end());
    }
  }
  EndOfInput();
  return InputEvent::Key(0);
}

void TerminalConsole::EndOfInput() {
  // Input can no longer come: the program's end handler is its one way out. A handler that
  // returns gets what the console promises, "no key", with the terminal given back; a program
  // that set none has no way to end and stops here.
  if (!HasEndHandler()) {
    Restore();
    std::abort();
  }
  RunEndHandler();
  Restore();
}

}  // namespace platform
