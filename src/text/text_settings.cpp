#include "text/text_settings.h"

namespace text {
namespace {

std::string UserSetting(const TextSettings& settings, std::string_view key) {
  return settings.reader ? settings.reader("Usuari", key) : std::string();
}

// The first character of a one-character setting, or `fallback` when the value is empty or
// starts with a blank.
char FirstCharacter(const std::string& value, char fallback) {
  return value.empty() || value.front() == ' ' ? fallback : value.front();
}

}  // namespace

void LoadNumberSeparators(TextSettings& settings) {
  if (settings.decimalSeparator == 0) {
    settings.decimalSeparator = FirstCharacter(UserSetting(settings, "DecCaracter"), '\'');
  }
  if (settings.thousandsSeparator == 0) {
    settings.thousandsSeparator = FirstCharacter(UserSetting(settings, "MilCaracter"), '.');
  }
}

void LoadDateSettings(TextSettings& settings) {
  if (settings.DateSeparator == 0) {
    settings.DateSeparator = FirstCharacter(UserSetting(settings, "DatCaracter"), '/');
  }
  if (settings.DateOrder.find_first_not_of('\0') == std::string::npos) {
    std::string order = UserSetting(settings, "DatOrdre");
    order.resize(3, ' ');
    settings.DateOrder = order == "   " ? "DMA" : order;
  }
}

}  // namespace text
