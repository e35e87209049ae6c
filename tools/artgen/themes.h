// The three machines' looks: names, symbol lists with their roles, and palettes. Every picture
// and the music of a machine is drawn from its Theme.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "canvas.h"

namespace slots::art {

enum class Role { Normal, Scatter, Wild, Bonus, Booster };

struct SymbolInfo {
  const char* name;
  Role role;
  bool hasWinClip;  // gets its own win sound, sounds/<machine>/<name>.wav
};

struct Theme {
  const char* id;     // machine folder name
  const char* title;  // shown on the lobby card
  std::array<SymbolInfo, 10> symbols;
  Color skyTop, skyBottom;    // background gradient
  Color frameDark, frameMid;  // reel frame body
  Color trim, trimDark;       // metallic trim of frames, cards and wheel rim
  Color wheelA, wheelB;       // alternating wheel segments
  Color glow;                 // win animation ring and sparkles
  Color accent;               // highlights and neon
  uint32_t seed;              // texture and layout variation
};

const std::vector<Theme>& themes();

}  // namespace slots::art
