/*
 * Shows a lookup as a framed, scrollable list and lets the operator pick one entry. BrowseList
 * checks the lookup number, runs its search page first when there is one, and then hands the
 * lookup to an OpenList. OpenList::Run opens the window, the exit keys and the row file, runs the
 * key loop, and undoes all of that in Close. Entries come through records::RecBrowseNext and
 * BrowseStep on a shared BrowseState whose row file lives in the session's temp dir. When F4 ends
 * a list whose lookup names a next one, BrowseList loops and opens that lookup.
 */
#include "form/browse_list.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "form/key_codes.h"
#include "platform/cp850.h"
#include "platform/file.h"

namespace form {
namespace {

// Open adds these with "+ea", so WaitKey returns on them as well as on the keys already in the
// set.
constexpr std::string_view kListExitKeys = "d,1b,4800,5000,4900,5100,4b00,4d00";
// Added only when the lookup names a next lookup; the default branch of Loop hands over on F4
// under the same condition.
constexpr std::string_view kFurtherLookupKey = "3e00";
// Left and Right move the view by this many columns, so shift only takes the values 1, 9, 17 and
// so on.
constexpr int kSideStep = 8;

constexpr char kCornerLeft = platform::kDoubleBox.topLeft;
constexpr char kCornerRight = platform::kDoubleBox.topRight;
constexpr char kHorizontal = platform::kDoubleBox.horizontal;
// These replace the frame's top corners: the left one while the view is shifted right, the right
// one while more text lies past the window.
constexpr char kMoreLeft = '\x11';
constexpr char kMoreRight = '\x10';

// How one list ended: with its outcome, or by handing over to a further lookup.
struct ListEnd {
  // Every end other than a pick keeps this value.
  std::int16_t cancelled = kBrowseCancelled;
  // A lookup number to open next; 0 means the list simply ended.
  std::int16_t furtherLookup = 0;
};

// One list from start to end; Run calls Open, Loop and Close in that order, so a list object
// serves one showing only.
class OpenList {
 public:
  OpenList(BrowseContext& context, const FormLookup& lookup)
      : context_(context), screen_(context.screen), lookup_(lookup) {}

  ListEnd Run(BrowsePick* pick);

 private:
  // Indexes lookupAttr by the kLookup* constants, for example kLookupFile or kLookupTop.
  const std::int16_t& Attr(int k) const { return lookup_.lookupAttr[static_cast<std::size_t>(k)]; }
  void Open();
  void Close();
  ListEnd Loop(BrowsePick* pick);

  std::string Shown(std::string_view text) const;
  void DrawLine(int row, std::string_view text);
  void DrawHeading();
  // Shows the entries from `top` on and makes the entry under the bar current again; redraws
  // the heading when a row wider than any before came into view, so that ► shows it.
  void Fill(std::int64_t top);
  // Fill relies on this to read the entry at state_.rowPosition into the current fields and move
  // rowPosition past it.
  void Next() { records::RecBrowseNext(context_.files, state_); }

  BrowseContext& context_;
  screen::Screen& screen_;
  const FormLookup& lookup_;
  records::BrowseState state_;
  // What the list shows of the feed: the window, the bar and the sideways shift.
  struct View {
    // Height and width are the frame's inside: bottom - top - 1 and right - left - 1.
    std::int16_t height = 0;
    std::int16_t width = 0;
    std::int16_t barRow = 1;
    std::int32_t shift = 1;     // 1, 9, 17, ...
    std::int32_t overflow = 0;  // the most any row text is wider than the window
    // Row-file position of the entry on the window's first row.
    std::int64_t topPosition = 1;
    // Position of the entry after the window, or 0 when the window already shows the list's end.
    std::int64_t nextPagePosition = 0;
  } view_;
  // Restored whole in Close.
  ExitKeySet savedExitKeys_;
  std::string rowFilePath_;
  bool windowOpen_ = false;
};

ListEnd OpenList::Run(BrowsePick* pick) {
  Open();
  ListEnd end;
  // A failed WinPush, or a frame too small to hold a row, ends the list still cancelled; Close
  // runs anyway.
  if (windowOpen_ && view_.height >= 1 && view_.width >= 1) end = Loop(pick);
  Close();
  return end;
}

void OpenList::Open() {
  // Close sets "-" back on the same file.
  if (Attr(kLookupFile) != 0) context_.files.RecLockMode(Attr(kLookupFile), "+d");
  screen_.SetStyle("+n");
  windowOpen_ =
      screen_.WinPush(Attr(kLookupTop), Attr(kLookupLeft), Attr(kLookupBottom), Attr(kLookupRight));
  if (windowOpen_) screen_.WinFrame(screen::kFrameDouble);
  screen_.SetStyle("h");

  // The set has one save slot, which the form runner holds while a field is edited; the set is
  // put back exactly as found instead of through that slot.
  savedExitKeys_ = context_.exitKeys;
  SetExitKeys(context_.exitKeys, "+ea", kListExitKeys);
  if (Attr(kLookupNext) != 0) SetExitKeys(context_.exitKeys, "a", kFurtherLookupKey);

  rowFilePath_ = screen_.session().TempDir + std::string(records::kRowFileName);
  // A list over a record file starts from an empty row file; when emptying fails, the file is
  // closed. With no record file, the content is kept.
  if (state_.rowFile.Open(rowFilePath_, platform::Share::kReadWriteShared, true,
                          platform::Access::kPrivate) &&
      Attr(kLookupFile) != 0 && !state_.rowFile.Truncate(0)) {
    state_.rowFile.Close();
  }
  state_.recordFile = Attr(kLookupFile);
  state_.keyNumber = Attr(kLookupKey);
  // -1 marks a list with no record file behind it.
  state_.ended = Attr(kLookupFile) == 0 ? -1 : 0;
  view_.height = static_cast<std::int16_t>(Attr(kLookupBottom) - Attr(kLookupTop) - 1);
  view_.width = static_cast<std::int16_t>(Attr(kLookupRight) - Attr(kLookupLeft) - 1);
  state_.rowText = context_.rowText;
  state_.takeWaitingKey = context_.takeWaitingKey;
}

// Undoes Open in reverse order; the row file is deleted every time.
void OpenList::Close() {
  state_.rowFile.Close();
  platform::DeleteFile(rowFilePath_);
  context_.exitKeys = savedExitKeys_;
  if (windowOpen_) screen_.WinPop();
  screen_.SetStyle("-");
  if (Attr(kLookupFile) != 0) context_.files.RecLockMode(Attr(kLookupFile), "-");
}

// Cuts the text at the sideways shift and pads it to the window width. With shift 9, width 30 and
// a 20-byte text, bytes 9 to 20 show and 18 blanks follow.
std::string OpenList::Shown(std::string_view text) const {
  const auto from = static_cast<std::size_t>(view_.shift - 1);
  std::string shown(from < text.size() ? text.substr(from, view_.width) : std::string_view());
  shown.resize(static_cast<std::size_t>(view_.width), ' ');
  return shown;
}

void OpenList::DrawLine(int row, std::string_view text) {
  screen_.WinLocate(row, 1);
  screen_.console().Write(Shown(text));
}

// Draws the heading into the frame's top row. Blanks become frame line, and underscores become
// blanks. With overflow 5 the right arrow shows at shift 1, and after one step to shift 9 it no
// longer shows.
void OpenList::DrawHeading() {
  const std::string& heading = lookup_.lookupText;
  std::string line(1, view_.shift == 1 ? kCornerLeft : kMoreLeft);
  for (int i = 0; i < view_.width; ++i) {
    const std::size_t at = static_cast<std::size_t>(view_.shift - 1) + static_cast<std::size_t>(i);
    const char c = at < heading.size() ? heading[at] : ' ';
    line.push_back(c == ' ' ? kHorizontal : c == '_' ? ' ' : c);
  }
  const bool rowsReachPast = view_.overflow >= view_.shift;
  const bool headingReachesPast =
      static_cast<std::int64_t>(heading.size()) >= view_.shift + view_.width;
  line.push_back(rowsReachPast || headingReachesPast ? kMoreRight : kCornerRight);
  screen_.SetStyle("+n");
  screen_.WinLocate(0, 0);
  screen_.console().Write(line);
  screen_.SetStyle("-");
}

// Stops at the first row that reads nothing or reads the last entry, blanks the rows below it, and
// keeps the bar on a filled row. It then rereads the entry under the bar, because the filling
// moved the current entry.
void OpenList::Fill(std::int64_t top) {
  const std::int64_t underBar = state_.currentPosition;
  const std::int32_t overflowBefore = view_.overflow;
  view_.topPosition = top;
  state_.rowPosition = top;
  bool endedOnWindow = false;
  for (int row = 1; row <= view_.height && !endedOnWindow; ++row) {
    Next();
    int lastRow = row;
    if (state_.entryRead == 0) {
      lastRow = std::max(row - 1, 1);
      DrawLine(row, "");
    } else {
      DrawLine(row, state_.currentText);
      // Overflow only ever grows, so Right can keep reaching any text seen so far.
      view_.overflow = std::max(view_.overflow,
                                static_cast<std::int32_t>(state_.currentText.size()) - view_.width);
    }
    if (state_.entryRead == 0 || state_.atEnd != 0) {
      endedOnWindow = true;
      view_.barRow = static_cast<std::int16_t>(std::min<int>(view_.barRow, lastRow));
      for (int blank = row + 1; blank <= view_.height; ++blank) DrawLine(blank, "");
    }
  }
  view_.nextPagePosition = endedOnWindow ? 0 : state_.rowPosition;
  state_.rowPosition = underBar;
  Next();
  if (view_.overflow != overflowBefore) DrawHeading();
}

// Each pass draws the bar's line in the "u" style for the key wait and then again in "h", so
// moving the bar leaves no trace.
ListEnd OpenList::Loop(BrowsePick* pick) {
  DrawHeading();
  Fill(1);
  records::RecordFiles& files = context_.files;
  while (true) {
    screen_.SetStyle("u");
    DrawLine(view_.barRow, state_.currentText);
    const std::int16_t key = WaitKey(screen_.console(), context_.keys);
    screen_.SetStyle("h");
    DrawLine(view_.barRow, state_.currentText);

    switch (key) {
      case kKeyLeft:
      case kKeyRight:
        // Left stops at shift 1; Right is allowed while some row still reaches past the window.
        if (key == kKeyLeft ? view_.shift > 1 : view_.shift <= view_.overflow) {
          view_.shift += key == kKeyLeft ? -kSideStep : kSideStep;
          DrawHeading();
          Fill(view_.topPosition);
        }
        break;
      case kKeyUp:
        if (state_.firstRow == 0 && records::BrowseStep(files, state_, -1) == 1) {
          if (view_.barRow > 1) {
            --view_.barRow;
          } else {
            // At the top row the list scrolls instead, and the new current entry becomes the first
            // row.
            Fill(state_.currentPosition);
          }
        }
        break;
      case kKeyDown:
        if (state_.atEnd == 0 && records::BrowseStep(files, state_, 1) == 1) {
          if (view_.barRow < view_.height) {
            ++view_.barRow;
          } else {
            const std::optional<std::int64_t> second =
                records::EntryAfter(state_.rowFile, view_.topPosition);
            // At the bottom row the list scrolls by one: the entry after the old top becomes the
            // new top.
            Fill(second.value_or(state_.currentPosition));
          }
        }
        break;
      case kKeyPageUp:
        if (view_.topPosition > 1) {
          records::BrowseStep(files, state_, -view_.height);
          const records::WalkBack walk =
              records::WalkBackFrom(state_.rowFile, view_.topPosition, view_.height);
          // When fewer than a full page lay above, the bar moves up by the shortfall. With height
          // 10 and 4 steps back, bar row 8 becomes row 2, never less than 1.
          if (walk.reachedFirst) {
            view_.barRow =
                static_cast<std::int16_t>(std::max(view_.barRow - (view_.height - walk.steps), 1));
          }
          Fill(walk.position);
        }
        break;
      case kKeyPageDown:
        if (view_.nextPagePosition != 0) {
          if (records::BrowseStep(files, state_, view_.height) > 0) {
            Fill(view_.nextPagePosition);
          } else {
            // Nothing came after the window after all: it already shows the list's end.
            view_.nextPagePosition = 0;
          }
        }
        break;
      case kKeyEnter: {
        ListEnd end;
        // An empty list has nothing under the bar to pick.
        if (!records::ReadRowEntry(state_.rowFile, state_.currentPosition)) return end;
        const std::int32_t position = state_.currentHeader.recordPosition;
        // A list with no record file hands the row's record position and text to the caller.
        // Otherwise the record file is positioned, and the result of RecPosition becomes the
        // outcome.
        if (state_.recordFile == 0) {
          end.cancelled = 0;
          if (pick != nullptr) {
            pick->recordPosition = position;
            pick->text = state_.currentText;
          }
        } else if (position != 0) {
          end.cancelled = static_cast<std::int16_t>(files.RecPosition(state_.recordFile, position));
        }
        return end;
      }
      default: {
        ListEnd end;
        // Any other exit key ends the list cancelled.
        if (key == kKeyF4 && Attr(kLookupNext) != 0) end.furtherLookup = Attr(kLookupNext);
        return end;
      }
    }
  }
}

}  // namespace

void BrowseList(BrowseContext& context, std::int16_t lookup, std::int16_t& cancelled,
                BrowsePick* pick) {
  // A further lookup starts once the list before it has closed; following them in a loop keeps
  // a chain of F4s from growing the stack.
  while (true) {
    cancelled = kBrowseCancelled;
    // The number must lie within lookupCount and within the lookups vector; otherwise the call
    // returns still cancelled.
    if (lookup < 1 || lookup > context.model.lookupCount ||
        static_cast<std::size_t>(lookup) >= context.model.lookups.size()) {
      return;
    }
    const FormLookup& definition = context.model.lookups[static_cast<std::size_t>(lookup)];
    const std::int16_t searchPage = definition.lookupAttr[kLookupSearchPage];
    if (searchPage != 0 && context.runSearchPage) {
      std::int16_t key = 0;
      context.runSearchPage(searchPage, key);
      // Esc on the search page ends the lookup before the list opens.
      if (key == kKeyEsc) return;
    }
    OpenList list(context, definition);
    const ListEnd end = list.Run(pick);
    cancelled = end.cancelled;
    if (end.furtherLookup == 0) return;
    lookup = end.furtherLookup;
  }
}

}  // namespace form
