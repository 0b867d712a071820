// The few settings the text utilities read from the installation's settings (number
// separators, date separator and order) and the fold mode of TextFold. The program owns one
// TextSettings for the whole run and passes it by reference; each value is read the first time
// it is needed and then kept, so a file edited later has no effect until the next run. Where
// the values come from is the owner's business: it hands in a reader (the session layer's
// reads Nerl.ini under the installation root), and this layer never touches a file. Nothing
// here reports a failure: missing settings take their defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace text {

struct TextSettings {
  // The value of `key` in `section` of the installation's settings; empty when missing.
  using Reader = std::function<std::string(std::string_view section, std::string_view key)>;

  TextSettings() = default;
  explicit TextSettings(Reader readerIn) : reader(std::move(readerIn)) {}

  // Consulted on first use only; without one every value takes its default.
  Reader reader;

  // 0 until first read. A caller may set them beforehand; a non-zero value is never re-read.
  char decimalSeparator = 0;    // DecCaracter, default '\''
  char thousandsSeparator = 0;  // MilCaracter, default '.'
  char DateSeparator = 0;       // DatCaracter, default '/'
  // DatOrdre: three of the capitals D, M, A; all bytes 0 until first read, default "DMA".
  std::string DateOrder = std::string(3, '\0');

  // -1 selects the search form of TextFold; any other value the capital form.
  std::int16_t FoldSearchMode = 0;
};

// Reads DecCaracter and MilCaracter of [Usuari] if either is still unset.
void LoadNumberSeparators(TextSettings& settings);
// Reads DatCaracter and DatOrdre of [Usuari] if either is still unset.
void LoadDateSettings(TextSettings& settings);

}  // namespace text
