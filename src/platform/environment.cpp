/*
 * Reads environment variables from the process through getenv or from a fixed map. Process values
 * are UTF-8, so Get converts them to code page 850. Map values are already code page 850, so
 * GetHost converts them back. An unset name gives empty text.
 */
#include "platform/environment.h"

#include <cstdlib>

#include "platform/cp850.h"

namespace platform {

std::string ProcessEnvironment::Get(std::string_view name) const {
  // The copy gives getenv the NUL-terminated name that a string_view need not hold.
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : Utf8ToCp850(value);
}

std::string ProcessEnvironment::GetHost(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::string MapEnvironment::GetHost(std::string_view name) const { return Cp850ToUtf8(Get(name)); }

std::string MapEnvironment::Get(std::string_view name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

}  // namespace platform
