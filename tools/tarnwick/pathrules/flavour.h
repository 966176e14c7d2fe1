// Flavour: which system's path rules a caller asks for. The host's rules
// are those of hostpath.h at compile time; the check asks the rules of
// every system at run time (rules.h), for restores elsewhere.
#pragma once

namespace tarnwick::pathrules {

enum class Flavour { kPosix, kWindows };

#ifdef _WIN32
inline constexpr Flavour kHostFlavour = Flavour::kWindows;
#else
inline constexpr Flavour kHostFlavour = Flavour::kPosix;
#endif

// "Linux" or "Windows": the system of a flavour, as reports name it.
constexpr const char* SystemName(Flavour flavour) {
  return flavour == Flavour::kWindows ? "Windows" : "Linux";
}

}  // namespace tarnwick::pathrules
