#pragma once

// Windows virtual-key codes, the key vocabulary of the wire on every platform.

#include <cstdint>

namespace tarvo::vk {

inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t digit_0 = 0x30;     // '0'..'9' follow
inline constexpr std::uint16_t letter_a = 0x41;    // 'A'..'Z' follow
inline constexpr std::uint16_t f1 = 0x70;          // F1..F12 follow
inline constexpr std::uint16_t oem_1 = 0xBA;       // ;
inline constexpr std::uint16_t oem_plus = 0xBB;    // = and +
inline constexpr std::uint16_t oem_comma = 0xBC;   // ,
inline constexpr std::uint16_t oem_minus = 0xBD;   // -
inline constexpr std::uint16_t oem_period = 0xBE;  // .
inline constexpr std::uint16_t oem_2 = 0xBF;       // /
inline constexpr std::uint16_t oem_4 = 0xDB;       // [
inline constexpr std::uint16_t oem_5 = 0xDC;       // backslash
inline constexpr std::uint16_t oem_6 = 0xDD;       // ]

}  // namespace tarvo::vk
