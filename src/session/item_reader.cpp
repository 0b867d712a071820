#include "session/item_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/digits.h"

namespace session {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Blanks and tabs in front of an item are skipped; tabs inside a plain item are dropped.
bool IsFiller(char c) { return c == ' ' || c == '\t'; }

// CR LF, CR alone and LF alone all end a line: files edited on this host have no CR, and an
// LF inside an item would otherwise glue two lines into one text.
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The length of the line end at `at` (CR LF counts as one), 0 when there is none.
std::size_t LineEndLength(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size() || !IsLineEnd(bytes[at])) return 0;
  return bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? 2 : 1;
}

}  // namespace

ItemReader::ItemReader(std::string_view bytes) : bytes_(bytes) {
  // An editor's UTF-8 signature is no part of the first item.
  if (bytes_.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
}

bool ItemReader::AtEnd() const {
  std::size_t i = pos_;
  while (i < bytes_.size() && (IsFiller(bytes_[i]) || IsLineEnd(bytes_[i]))) ++i;
  return i >= bytes_.size() || bytes_[i] == kCtrlZ;
}

void ItemReader::SkipFiller() {
  while (pos_ < bytes_.size() && IsFiller(bytes_[pos_])) ++pos_;
}

void ItemReader::SkipSeparator() {
  if (pos_ >= bytes_.size()) return;
  if (bytes_[pos_] == ',') {
    ++pos_;
  } else if (const std::size_t end = LineEndLength(bytes_, pos_); end > 0) {
    pos_ += end;
    ++line_;
  }
}

std::string ItemReader::ReadItem() {
  SkipFiller();
  itemLine_ = line_;
  if (pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ) {
    // Nothing after a Ctrl+Z is ever read.
    pos_ = bytes_.size();
    overran_ = true;
    return {};
  }
  std::string item;
  if (bytes_[pos_] == '"') {
    ++pos_;
    const std::size_t close = bytes_.find('"', pos_);
    const std::size_t end = close == std::string_view::npos ? bytes_.size() : close;
    item.assign(bytes_.substr(pos_, end - pos_));
    for (std::size_t i = pos_; i < end;) {
      const std::size_t lineEnd = LineEndLength(bytes_, i);
      line_ += lineEnd > 0;
      i += std::max<std::size_t>(lineEnd, 1);
    }
    pos_ = end == bytes_.size() ? end : end + 1;
    // Whatever stands between the closing quote and the separator belongs to no item.
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) ++pos_;
  } else {
    while (pos_ < bytes_.size() && bytes_[pos_] != ',' && !IsLineEnd(bytes_[pos_])) {
      const char c = bytes_[pos_++];
      if (c != '\t') item.push_back(c);
    }
  }
  SkipSeparator();
  return item;
}

std::optional<std::int16_t> ItemReader::ReadNumber() {
  const double value = std::nearbyint(text::LeadingNumber(ReadItem()));
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

void ItemReader::SkipCommentLines() {
  while (pos_ < bytes_.size()) {
    std::size_t i = pos_;
    while (i < bytes_.size() && bytes_[i] == ' ') ++i;
    if (i >= bytes_.size() || bytes_[i] != '\'') return;
    const std::size_t end = bytes_.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      pos_ = bytes_.size();
      return;
    }
    pos_ = end + LineEndLength(bytes_, end);
    ++line_;
  }
}

}  // namespace session
