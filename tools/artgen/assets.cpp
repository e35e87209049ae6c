#include "assets.h"

#include <cstdio>

#include "art.h"

namespace slots::art {

// A single picture or a sound is its own file, so the frame number is ignored. For a sequence the
// path is a directory: "fx/coin" with frame 3 gives "fx/coin/03.png". Two digits with a leading
// zero keep names in frame order up to 99.
std::string AssetSpec::file(int frame) const {
  if (frames <= 1) return path;
  // Fits any non-negative int: the slash, ten digits, ".png" and the terminator take exactly 16
  // bytes.
  char name[16];
  std::snprintf(name, sizeof name, "/%02d.png", frame);
  return path + name;
}

namespace {

// With frames above 1 the path must be a directory without an extension, because file() appends
// the frame's name to it. The maker receives the frame number, from 0 to frames - 1; makers of
// still pictures ignore it. isPicture is left at its default, and sound() is the one that clears
// it.
AssetSpec picture(std::string path, int w, int h, std::function<Image(int)> make, int frames = 1) {
  AssetSpec a;
  a.path = std::move(path);
  a.width = w;
  a.height = h;
  a.frames = frames;
  a.picture = std::move(make);
  return a;
}

// The two limits, in seconds, bracket the length the clip should have. They are only recorded
// here, so a change to a synthesiser that alters its length may need new limits in the table. Size
// and frame count keep their defaults, which lets file() return the path unchanged.
AssetSpec sound(std::string path, float minSeconds, float maxSeconds, std::function<Sound()> make) {
  AssetSpec a;
  a.path = std::move(path);
  a.isPicture = false;
  a.minSeconds = minSeconds;
  a.maxSeconds = maxSeconds;
  a.sound = std::move(make);
  return a;
}

std::vector<AssetSpec> build() {
  std::vector<AssetSpec> list;
  auto add = [&](AssetSpec a) { list.push_back(std::move(a)); };

  // --- per machine ------------------------------------------------------------------------------
  for (const Theme& theme : themes()) {
    const Theme* t = &theme;
    std::string root = std::string("machines/") + t->id + "/";
    for (int s = 0; s < static_cast<int>(t->symbols.size()); ++s) {
      std::string name = t->symbols[s].name;
      add(picture(root + "symbols/" + name + ".png", 128, 128, [t, s](int) { return symbolPicture(*t, s); }));
      add(picture(
          root + "frames/" + name, 128, 128, [t, s](int f) { return symbolFrame(*t, s, f); }, kAnimFrames));
      if (t->symbols[s].hasWinClip) {
        bool isWild = t->symbols[s].role == Role::Wild;
        add(sound(std::string("sounds/") + t->id + "/" + name + ".wav", isWild ? 2.4f : 0.2f, isWild ? 2.8f : 1.5f,
                  [t, s] { return symbolClip(*t, s); }));
      }
    }
    for (int v = 0; v < 3; ++v)
      add(picture(root + "backgrounds/bg" + std::to_string(v) + ".png", 800, 480,
                  [t, v](int) { return background(*t, v); }));
    add(picture(root + "reel_frame.png", 800, 480, [t](int) { return reelFrame(*t); }));
    add(picture(root + "lobby_card.png", 240, 300, [t](int) { return lobbyCard(*t); }));
    add(picture(root + "wheel.png", 360, 360, [t](int) { return wheelPicture(*t); }));
    for (int page = 0; page < 3; ++page)
      add(picture(root + "rules/rule" + std::to_string(page) + ".png", 240, 150,
                  [t, page](int) { return rulePicture(*t, page); }));
    add(sound(root + "music.wav", 11.5f, 12.5f, [t] { return machineMusic(*t); }));
  }

  // --- shared interface -------------------------------------------------------------------------
  add(picture("ui/btn_spin.png", 140, 70, [](int) { return textButton(140, 70, "SPIN", Tint::Green); }));
  add(picture("ui/btn_stop.png", 140, 70, [](int) { return textButton(140, 70, "STOP", Tint::Red); }));
  add(picture("ui/btn_plus.png", 48, 48, [](int) { return iconButton(48, Icon::Plus, Tint::Blue); }));
  add(picture("ui/btn_minus.png", 48, 48, [](int) { return iconButton(48, Icon::Minus, Tint::Blue); }));
  add(picture("ui/btn_lines.png", 110, 48, [](int) { return textButton(110, 48, "LINES", Tint::Blue); }));
  add(picture("ui/btn_bet.png", 110, 48, [](int) { return textButton(110, 48, "BET", Tint::Purple); }));
  add(picture("ui/btn_exit.png", 48, 48, [](int) { return iconButton(48, Icon::Power, Tint::Red); }));
  add(picture("ui/btn_lobby.png", 48, 48, [](int) { return iconButton(48, Icon::Home, Tint::Teal); }));
  add(picture("ui/btn_risk.png", 110, 48, [](int) { return textButton(110, 48, "RISK", Tint::Orange); }));
  add(picture("ui/btn_rank.png", 48, 48, [](int) { return iconButton(48, Icon::Trophy, Tint::Purple); }));
  add(picture("ui/btn_close.png", 48, 48, [](int) { return iconButton(48, Icon::Close, Tint::Red); }));
  add(picture("ui/btn_play.png", 160, 56, [](int) { return textButton(160, 56, "PLAY", Tint::Green); }));
  add(picture("ui/btn_wheel_spin.png", 120, 60, [](int) { return textButton(120, 60, "SPIN", Tint::Gold); }));
  add(picture("ui/btn_collect.png", 140, 56, [](int) { return textButton(140, 56, "COLLECT", Tint::Green); }));
  add(picture("ui/btn_take.png", 140, 56, [](int) { return textButton(140, 56, "TAKE", Tint::Gold); }));
  add(picture("ui/btn_quit.png", 110, 48, [](int) { return textButton(110, 48, "QUIT", Tint::Red); }));
  add(picture("ui/btn_stay.png", 110, 48, [](int) { return textButton(110, 48, "STAY", Tint::Green); }));
  add(picture("ui/btn_history.png", 96, 40, [](int) { return textButton(96, 40, "HISTORY", Tint::Teal); }));
  add(picture("ui/history_panel.png", 640, 420, [](int) { return panelPicture(640, 420, "LAST SPINS"); }));
  add(picture("ui/btn_settings.png", 96, 40, [](int) { return textButton(96, 40, "SETTINGS", Tint::Purple); }));
  add(picture("ui/btn_onoff.png", 56, 40, [](int) { return textButton(56, 40, "ON/OFF", Tint::Blue); }));
  add(picture("ui/settings_panel.png", 420, 300, [](int) { return panelPicture(420, 300, "SETTINGS"); }));
  add(picture("ui/btn_info.png", 96, 40, [](int) { return textButton(96, 40, "INFO", Tint::Gold); }));
  add(picture("ui/btn_prev.png", 48, 48, [](int) { return textButton(48, 48, "<", Tint::Blue); }));
  add(picture("ui/btn_next.png", 48, 48, [](int) { return textButton(48, 48, ">", Tint::Blue); }));
  add(picture("ui/paytable_panel.png", 720, 440, [](int) { return panelPicture(720, 440, nullptr); }));
  add(picture("ui/dot.png", 20, 20, [](int) { return plainDot(20); }));
  add(picture("ui/btn_play_now.png", 200, 56, [](int) { return textButton(200, 56, "PLAY NOW", Tint::Green); }));
  add(picture("ui/panel.png", 420, 260, [](int) { return panelPicture(420, 260, nullptr); }));
  add(picture("ui/panel_small.png", 260, 120, [](int) { return panelPicture(260, 120, nullptr); }));
  add(picture("ui/label_bg.png", 170, 36, [](int) { return labelBackground(170, 36); }));
  add(picture("ui/bar_bg.png", 200, 18, [](int) { return barBackground(200, 18); }));
  add(picture("ui/bar_fill.png", 200, 18, [](int) { return barFill(200, 18); }));
  add(picture("ui/wheel_pointer.png", 48, 64, [](int) { return wheelPointer(48, 64); }));
  add(picture("ui/card_back.png", 160, 220, [](int) { return cardBack(160, 220); }));
  add(picture("ui/card_fresh.png", 160, 220, [](int) { return cardFace(160, 220, "FREE", "SPINS"); }));
  add(picture("ui/card_added.png", 160, 220, [](int) { return cardFace(160, 220, "+10", "SPINS"); }));
  add(picture("ui/card_frame.png", 160, 220, [](int) { return cardFrame(160, 220); }));
  add(picture("ui/special_offer.png", 420, 260, [](int) { return panelPicture(420, 260, "SPECIAL OFFER", true); }));
  add(picture("ui/lobby_bg.png", 800, 480, [](int) { return lobbyBackground(800, 480); }));
  add(picture("ui/logo.png", 420, 110, [](int) { return logoPicture(420, 110); }));
  add(picture("ui/booster_panel.png", 104, 70, [](int) { return boosterPanel(104, 70); }));
  add(picture("ui/bigwin_panel.png", 420, 200, [](int) { return bigWinPanel(420, 200); }));
  add(picture("ui/freespins_panel.png", 100, 64, [](int) { return freeSpinsPanel(100, 64); }));
  add(picture("ui/coin.png", 48, 48, [](int) { return coinPicture(48); }));

  // --- the leaderboard ----------------------------------------------------------------------------
  for (int i = 0; i < kAvatarCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "avatars/avatar%d.png", i);
    add(picture(name, 96, 96, [i](int) { return avatarPicture(96, i); }));
  }
  add(picture("ui/leaderboard_panel.png", 760, 440, [](int) { return panelPicture(760, 440, nullptr); }));
  add(picture("ui/rank_row.png", 440, 30, [](int) { return rankRow(440, 30, false); }));
  add(picture("ui/rank_own.png", 250, 300, [](int) { return rankRow(250, 300, true); }));
  add(picture("ui/frame_fire.png", 456, 44, [](int) { return frameFire(456, 44); }));
  add(picture("ui/btn_edit.png", 96, 36, [](int) { return textButton(96, 36, "RENAME", Tint::Blue); }));
  add(picture("ui/btn_photo.png", 96, 36, [](int) { return textButton(96, 36, "PICTURE", Tint::Teal); }));
  add(picture("ui/btn_ok.png", 64, 36, [](int) { return textButton(64, 36, "OK", Tint::Green); }));
  add(picture("ui/btn_up.png", 80, 30, [](int) { return textButton(80, 30, "UP", Tint::Purple); }));
  add(picture("ui/btn_down.png", 80, 30, [](int) { return textButton(80, 30, "DOWN", Tint::Purple); }));
  add(picture("ui/picture_list_panel.png", 460, 360, [](int) { return panelPicture(460, 360, nullptr); }));

  // --- bonus games ------------------------------------------------------------------------------
  forEachCard([&](int rank, int suit) {
    add(picture(cardFileName(rank, suit), 100, 140, [rank, suit](int) { return playingCard(100, 140, rank, suit); }));
  });
  add(picture("Cards/FaceDown.png", 100, 140, [](int) { return cardBack(100, 140); }));
  add(picture("ui/chest_closed.png", 120, 120, [](int) { return chestPicture(120, true, 0.0f); }));
  add(picture(
      "Chest/Have", 120, 120, [](int f) { return chestPicture(120, true, static_cast<float>(f + 1) / 8.0f); }, 8));
  add(picture(
      "Chest/Empty", 120, 120, [](int f) { return chestPicture(120, false, static_cast<float>(f + 1) / 8.0f); }, 8));
  add(picture("ui/btn_red.png", 110, 48, [](int) { return textButton(110, 48, "RED", Tint::Red); }));
  add(picture("ui/btn_black.png", 110, 48, [](int) { return textButton(110, 48, "BLACK", Tint::Purple); }));
  const char* const suitFiles[4] = {"ui/btn_diamonds.png", "ui/btn_hearts.png", "ui/btn_spade.png", "ui/btn_clubs.png"};
  for (int suit = 0; suit < 4; ++suit)
    add(picture(suitFiles[suit], 48, 48, [suit](int) { return suitButton(48, suit); }));
  add(picture("ui/btn_treasure.png", 110, 48, [](int) { return textButton(110, 48, "CHEST", Tint::Gold); }));
  add(picture("ui/btn_coins.png", 110, 48, [](int) { return textButton(110, 48, "COINS", Tint::Teal); }));
  add(picture("ui/risk_background.png", 800, 480, [](int) { return panelPicture(800, 480, nullptr); }));
  add(picture("ui/daily_panel.png", 560, 320, [](int) { return panelPicture(560, 320, "DAILY REWARD"); }));
  add(picture("ui/day_entry.png", 64, 90, [](int) { return panelPicture(64, 90, nullptr); }));
  add(picture("ui/light_off.png", 16, 16, [](int) { return lightDot(16, false); }));
  add(picture("ui/light_on.png", 16, 16, [](int) { return lightDot(16, true); }));
  add(picture("ui/coin_wheel.png", 300, 300, [](int) { return coinWheelPicture(300); }));
  add(picture("ui/wheel_peg.png", 12, 12, [](int) { return wheelPeg(12); }));
  for (int day = 1; day <= 7; ++day) {
    const std::string n = std::to_string(day);
    add(picture("ui/days/day_" + n + ".png", 120, 160, [n](int) { return cardFace(120, 160, "DAY", n.c_str()); }));
    add(picture("ui/days/count_" + n + ".png", 160, 40,
                [n](int) { return textButton(160, 40, (n + (n == "1" ? " DAY" : " DAYS")).c_str(), Tint::Gold); }));
  }
  add(picture("fx/fairy_wild.png", 96, 96, [](int) { return fairyPicture(96, 0); }));
  add(picture("fx/fairy_bonus.png", 96, 96, [](int) { return fairyPicture(96, 1); }));
  add(picture("ui/coin_drop.png", 200, 200, [](int) { return coinPicture(200); }));

  // --- shared effects ---------------------------------------------------------------------------
  add(picture("fx/anticipation", 112, 300, fxAnticipation, kAnimFrames));
  add(picture(
      "fx/coin", 48, 48, [](int f) { return fxCoin(f, 8); }, 8));
  add(picture("fx/booster", 300, 200, fxBooster, kAnimFrames));
  add(picture("fx/levelup", 240, 120, fxLevelUp, kAnimFrames));
  add(picture(
      "fx/text_bigwin", 420, 140, [](int f) { return fxTitle("BIG WIN", TitleStyle::Gold, f); }, kAnimFrames));
  add(picture(
      "fx/text_megawin", 420, 140, [](int f) { return fxTitle("MEGA WIN", TitleStyle::Magenta, f); }, kAnimFrames));
  add(picture(
      "fx/text_superwin", 420, 140, [](int f) { return fxTitle("SUPER WIN", TitleStyle::Rainbow, f); }, kAnimFrames));
  add(picture(
      "fx/text_freespins", 420, 140, [](int f) { return fxTitle("FREE SPINS", TitleStyle::Cyan, f); }, kAnimFrames));
  add(picture(
      "fx/text_jackpot", 420, 140, [](int f) { return fxTitle("JACKPOT", TitleStyle::Jackpot, f); }, kAnimFrames));

  // --- shared sounds ----------------------------------------------------------------------------
  add(sound("sounds/reel_loop.wav", 0.9f, 1.1f, reelLoopSound));
  add(sound("sounds/reel_stop.wav", 0.1f, 0.6f, reelStopSound));
  add(sound("sounds/cash.wav", 0.8f, 1.3f, cashSound));
  add(sound("sounds/click.wav", 0.03f, 0.2f, clickSound));
  add(sound("sounds/anticipation.wav", 1.9f, 2.1f, anticipationSound));
  add(sound("sounds/scatter1.wav", 0.3f, 1.5f, [] { return scatterSound(1); }));
  add(sound("sounds/scatter2.wav", 0.3f, 1.5f, [] { return scatterSound(2); }));
  add(sound("sounds/scatter3.wav", 0.3f, 1.5f, [] { return scatterSound(3); }));
  add(sound("sounds/card_tick.wav", 0.03f, 0.25f, cardTickSound));
  add(sound("sounds/expand.wav", 0.4f, 1.5f, expandSound));
  add(sound("sounds/booster.wav", 0.8f, 2.5f, boosterSound));
  add(sound("sounds/wheel_music.wav", 7.5f, 8.5f, wheelMusic));
  add(sound("sounds/wheel_spin.wav", 0.4f, 1.1f, wheelSpinSound));
  add(sound("sounds/wheel_tick.wav", 0.03f, 0.12f, wheelTickSound));
  add(sound("sounds/bigwin.wav", 2.7f, 3.3f, bigWinSound));
  add(sound("sounds/levelup.wav", 0.6f, 2.0f, levelUpSound));
  add(sound("sounds/jackpot.wav", 2.5f, 4.5f, jackpotSound));
  add(sound("sounds/lobby_music.wav", 9.5f, 10.5f, lobbyMusic));
  return list;
}

}  // namespace

// The local static is built by the first call, not before main, so themes() is not needed during
// start-up. C++ makes that first call thread-safe, and the returned reference stays valid until
// the program's statics are destroyed.
const std::vector<AssetSpec>& assetTable() {
  static const std::vector<AssetSpec> table = build();
  return table;
}

}  // namespace slots::art
