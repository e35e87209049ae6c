// Every picture and sound the generator makes, one function each. The asset table (assets.cpp)
// says which file each one becomes.
#pragma once

#include <functional>
#include <string>

#include "canvas.h"
#include "synth.h"
#include "themes.h"

namespace slots::art {

constexpr int kAnimFrames = 12;  // frames of every looping picture sequence

// --- machine pictures (symbols.cpp, scenes.cpp) ------------------------------------------------
// A symbol drawn into the 128 x 128 design box at the canvas's current view.
void drawSymbol(Canvas& c, const Theme& t, int symbol);
Image symbolPicture(const Theme& t, int symbol);
Image symbolFrame(const Theme& t, int symbol, int frame);
Image background(const Theme& t, int variant);
Image reelFrame(const Theme& t);
Image lobbyCard(const Theme& t);
Image wheelPicture(const Theme& t);
Image coinWheelPicture(int size);  // the coin wheel's eight segments, segment 0 at the top
Image wheelPeg(int size);
Image rulePicture(const Theme& t, int page);  // page 0, 1 or 2 of the paytable's rules

// --- shared interface pictures (ui.cpp) --------------------------------------------------------
enum class Tint { Green, Red, Blue, Purple, Orange, Gold, Teal };
enum class Icon { Plus, Minus, Power, Home, Trophy, Close };
Image textButton(int w, int h, const char* label, Tint tint);
Image iconButton(int size, Icon icon, Tint tint);
Image panelPicture(int w, int h, const char* title, bool coins = false);  // title may be null
Image labelBackground(int w, int h);
Image barBackground(int w, int h);
Image barFill(int w, int h);
Image wheelPointer(int w, int h);
Image cardBack(int w, int h);
Image cardFace(int w, int h, const char* line1, const char* line2);
Image cardFrame(int w, int h);
Image lobbyBackground(int w, int h);
Image logoPicture(int w, int h);
Image boosterPanel(int w, int h);
Image bigWinPanel(int w, int h);
Image freeSpinsPanel(int w, int h);
Image coinPicture(int size);

// --- the risk game's deck and the treasure chests (cards.cpp) ----------------------------------
// Card file names carry the suit word the game reads the suit from: "Cards/<Suit>_<Rank>.png"
// with Suit one of Diamonds, Hearts, Spade, Clubs (suit 0..3) and rank 0..12 (A, 2..10, J, Q, K).
std::string cardFileName(int rank, int suit);
Image playingCard(int w, int h, int rank, int suit);
void forEachCard(const std::function<void(int rank, int suit)>& visit);
// open: 0 (closed) to 1 (lid thrown back); have: coins inside, otherwise empty.
Image chestPicture(int size, bool have, float open);
Image suitButton(int size, int suit);   // a round button showing the suit's pip
Image lightDot(int size, bool on);      // a wheel light, off or on
Image plainDot(int size);               // a white disc, tinted by whoever shows it
Image fairyPicture(int size, int hue);  // a flying sprite; hue 0 gold, 1 violet

// --- the leaderboard (avatars.cpp) -------------------------------------------------------------
constexpr int kAvatarCount = 8;  // built-in avatars; 0 is the rows' own quiet silhouette
Image avatarPicture(int size, int index);
Image rankRow(int w, int h, bool own);  // own: the player's own panel, warmer
Image frameFire(int w, int h);          // the leader's row frame, clear in the middle

// --- effect sequences (fx.cpp) -----------------------------------------------------------------
Image fxAnticipation(int frame);
Image fxCoin(int frame, int frames);
Image fxBooster(int frame);
Image fxLevelUp(int frame);
enum class TitleStyle { Gold, Magenta, Rainbow, Cyan, Jackpot };
Image fxTitle(const char* text, TitleStyle style, int frame);

// --- sounds (sounds.cpp) -----------------------------------------------------------------------
Sound reelLoopSound();
Sound reelStopSound();
Sound cashSound();
Sound clickSound();
Sound anticipationSound();
Sound scatterSound(int step);  // 1, 2 or 3
Sound cardTickSound();
Sound expandSound();
Sound boosterSound();
Sound wheelMusic();
Sound wheelSpinSound();
Sound wheelTickSound();
Sound bigWinSound();
Sound levelUpSound();
Sound jackpotSound();
Sound lobbyMusic();
Sound machineMusic(const Theme& t);
Sound symbolClip(const Theme& t, int symbol);

}  // namespace slots::art
