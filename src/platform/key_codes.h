// The PC console's key codes, as InputEvent::code carries them and everything above compares
// them: a character is its code page 850 code, an extended key its scan code x 256, and a
// Shift, Ctrl or Alt form of a key the scan code the console gives that form. Constants only;
// the codes a reader forms on top of these (Alt+keypad characters, mouse clicks) belong to it.
#pragma once

#include <cstdint>

namespace platform::keys {

inline constexpr std::uint16_t kKeyCtrlB = 2;
inline constexpr std::uint16_t kKeyCtrlC = 3;
inline constexpr std::uint16_t kKeyBackspace = 8;
inline constexpr std::uint16_t kKeyTab = 9;
inline constexpr std::uint16_t kKeyEnter = 13;
inline constexpr std::uint16_t kKeyCtrlV = 22;
inline constexpr std::uint16_t kKeyCtrlY = 25;
inline constexpr std::uint16_t kKeyEsc = 27;
inline constexpr std::uint16_t kKeySpace = 32;

inline constexpr std::uint16_t kKeyShiftTab = 0x0F00;
inline constexpr std::uint16_t kKeyAltE = 0x1200;
inline constexpr std::uint16_t kKeyAltF = 0x2100;
inline constexpr std::uint16_t kKeyAltX = 0x2D00;
inline constexpr std::uint16_t kKeyAltC = 0x2E00;
inline constexpr std::uint16_t kKeyF1 = 0x3B00;
inline constexpr std::uint16_t kKeyF2 = 0x3C00;
inline constexpr std::uint16_t kKeyF4 = 0x3E00;
inline constexpr std::uint16_t kKeyF10 = 0x4400;
inline constexpr std::uint16_t kKeyHome = 0x4700;
inline constexpr std::uint16_t kKeyUp = 0x4800;
inline constexpr std::uint16_t kKeyPageUp = 0x4900;
inline constexpr std::uint16_t kKeyLeft = 0x4B00;
inline constexpr std::uint16_t kKeyKeypad5 = 0x4C00;  // the keypad's 5 without Num Lock
inline constexpr std::uint16_t kKeyRight = 0x4D00;
inline constexpr std::uint16_t kKeyEnd = 0x4F00;
inline constexpr std::uint16_t kKeyDown = 0x5000;
inline constexpr std::uint16_t kKeyPageDown = 0x5100;
inline constexpr std::uint16_t kKeyInsert = 0x5200;
inline constexpr std::uint16_t kKeyDelete = 0x5300;
inline constexpr std::uint16_t kKeyCtrlF4 = 0x6100;
inline constexpr std::uint16_t kKeyAltF4 = 0x6B00;
inline constexpr std::uint16_t kKeyCtrlLeft = 0x7300;
inline constexpr std::uint16_t kKeyCtrlRight = 0x7400;
inline constexpr std::uint16_t kKeyCtrlHome = 0x7700;
inline constexpr std::uint16_t kKeyF11 = 0x8500;
inline constexpr std::uint16_t kKeyF12 = 0x8600;

}  // namespace platform::keys
