/*
 * Converts text between code page 850 bytes and UTF-8 for the program's edges, using the header's
 * tables and DecodeUtf8. Cp850ToUtf8 maps each byte to its code point and encodes it; Utf8ToCp850
 * decodes one sequence at a time and emits one byte per character.
 */
#include "platform/cp850.h"

namespace platform {

// Picks the shortest form: U+00E9 is below 0x800, so two bytes, 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp850ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp850ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp850(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t cp;
    // On non-empty text this always uses at least one byte, so the loop advances even over
    // malformed input, which arrives as U+FFFD.
    const std::size_t used = DecodeUtf8(text, cp);
    text.remove_prefix(used);
    unsigned char byte;
    // Control glyphs are only a display form; in text a control character stays itself.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp != 0xFFFD && CodePointToCp850(cp, byte) && byte >= 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace platform
