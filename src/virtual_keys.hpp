#pragma once

// Windows virtual-key codes, the key vocabulary of the wire on every platform.

#include <cstdint>

namespace tarvo::vk {

inline constexpr std::uint16_t back = 0x08;  // Backspace
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t pause = 0x13;
inline constexpr std::uint16_t capital = 0x14;  // Caps Lock
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t snapshot = 0x2C;  // Print Screen
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t digit_0 = 0x30;  // '0'..'9' follow
inline constexpr std::uint16_t digit_9 = 0x39;
inline constexpr std::uint16_t letter_a = 0x41;  // 'A'..'Z' follow
inline constexpr std::uint16_t letter_z = 0x5A;
inline constexpr std::uint16_t lwin = 0x5B;
inline constexpr std::uint16_t rwin = 0x5C;
inline constexpr std::uint16_t apps = 0x5D;      // Applications (menu) key
inline constexpr std::uint16_t numpad_0 = 0x60;  // numeric pad '0'..'9' follow
inline constexpr std::uint16_t numpad_9 = 0x69;
inline constexpr std::uint16_t multiply = 0x6A;  // numeric pad * + separator - . / follow
inline constexpr std::uint16_t divide = 0x6F;
inline constexpr std::uint16_t f1 = 0x70;  // F1..F12 follow
inline constexpr std::uint16_t f12 = 0x7B;
inline constexpr std::uint16_t numlock = 0x90;
inline constexpr std::uint16_t scroll = 0x91;  // Scroll Lock
inline constexpr std::uint16_t lshift = 0xA0;
inline constexpr std::uint16_t rshift = 0xA1;
inline constexpr std::uint16_t lcontrol = 0xA2;
inline constexpr std::uint16_t rcontrol = 0xA3;
inline constexpr std::uint16_t lmenu = 0xA4;
inline constexpr std::uint16_t rmenu = 0xA5;       // right Alt, AltGr
inline constexpr std::uint16_t oem_1 = 0xBA;       // ;
inline constexpr std::uint16_t oem_plus = 0xBB;    // = and +
inline constexpr std::uint16_t oem_comma = 0xBC;   // ,
inline constexpr std::uint16_t oem_minus = 0xBD;   // -
inline constexpr std::uint16_t oem_period = 0xBE;  // .
inline constexpr std::uint16_t oem_2 = 0xBF;       // /
inline constexpr std::uint16_t oem_3 = 0xC0;       // `
inline constexpr std::uint16_t oem_4 = 0xDB;       // [
inline constexpr std::uint16_t oem_5 = 0xDC;       // backslash
inline constexpr std::uint16_t oem_6 = 0xDD;       // ]
inline constexpr std::uint16_t oem_7 = 0xDE;       // '

// The letter key for an upper-case Latin letter.
constexpr std::uint16_t letter(char upper) {
    return static_cast<std::uint16_t>(letter_a + (upper - 'A'));
}

}  // namespace tarvo::vk
