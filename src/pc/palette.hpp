#pragma once
// The PC's 16 text colours, exact, as 0xRRGGBB, by colour number (blue 1, green 2, red 4,
// bright 8). Every display that can show exact colours takes them from here; the page's
// copy is generated from this one.
#include <array>
#include <cstdint>

namespace pc {

inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace pc
