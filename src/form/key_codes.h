// The key codes the field editor and the form runner compare are the console's (key_codes.h in
// platform, brought in here); this adds the codes only the form's readers make. Constants only;
// nothing here reads keys.
#pragma once

#include <cstdint>

#include "platform/key_codes.h"

namespace form {

using namespace platform::keys;  // kKeyCtrlB is also the result code some exit lists give

inline constexpr std::int16_t kKeyNone = 0;  // no key: also what a read that was cut short gives

// The field editor reports a click as -(column x 100 + row), in 1-based screen positions.
constexpr std::int16_t FieldClickCode(int row, int column) {
  return static_cast<std::int16_t>(-(column * 100 + row));
}
constexpr int FieldClickRow(std::int16_t code) { return (-code) % 100; }
constexpr int FieldClickColumn(std::int16_t code) { return (-code) / 100; }

}  // namespace form
