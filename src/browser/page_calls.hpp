#pragma once
// The numbers of the page's calls into the program (numino_key), which the page and the
// program must read alike. The page's copy is generated from this one (web/make_facts.cpp).
namespace browser::calls {

// The bits of numino_key's `mods`.
inline constexpr int kShiftBit = 1;
inline constexpr int kCtrlBit = 2;
inline constexpr int kAltBit = 4;

// numino_key's `action`.
inline constexpr int kPress = 0;
inline constexpr int kRepeat = 1;
inline constexpr int kRelease = 2;

}  // namespace browser::calls
