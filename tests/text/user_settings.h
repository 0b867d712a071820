// The [Usuari] values a test hands to TextSettings in place of a Nerl.ini, counting the reads so
// a test sees which values were asked for and when.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "text/text_settings.h"

namespace text_testing {

class UserSettings {
 public:
  void Set(const std::string& key, std::string value) { values_[key] = std::move(value); }
  int reads() const { return reads_; }

  // A reader over these values, as they are when it is called; it must not outlive them.
  text::TextSettings Settings() {
    return text::TextSettings([this](std::string_view section, std::string_view key) {
      ++reads_;
      if (section != "Usuari") return std::string();
      const auto found = values_.find(std::string(key));
      return found == values_.end() ? std::string() : found->second;
    });
  }

 private:
  std::map<std::string, std::string> values_;
  int reads_ = 0;
};

}  // namespace text_testing
