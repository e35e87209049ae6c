// Temporary: filled in as the pictures land.
#include "art.h"
namespace slots::art {
Image background(const Theme& /*t*/, int /*variant*/) { return Image(8, 8); }
Image reelFrame(const Theme& /*t*/) { return Image(8, 8); }
Image lobbyCard(const Theme& /*t*/) { return Image(8, 8); }
Image wheelPicture(const Theme& /*t*/) { return Image(8, 8); }
Image textButton(int /*w*/, int /*h*/, const char* /*label*/, Tint /*tint*/) { return Image(8, 8); }
Image iconButton(int /*size*/, Icon /*icon*/, Tint /*tint*/) { return Image(8, 8); }
Image panelPicture(int /*w*/, int /*h*/, const char* /*title*/) { return Image(8, 8); }
Image labelBackground(int /*w*/, int /*h*/) { return Image(8, 8); }
Image barBackground(int /*w*/, int /*h*/) { return Image(8, 8); }
Image barFill(int /*w*/, int /*h*/) { return Image(8, 8); }
Image wheelPointer(int /*w*/, int /*h*/) { return Image(8, 8); }
Image cardBack(int /*w*/, int /*h*/) { return Image(8, 8); }
Image cardFace(int /*w*/, int /*h*/, const char* /*line1*/, const char* /*line2*/) { return Image(8, 8); }
Image cardFrame(int /*w*/, int /*h*/) { return Image(8, 8); }
Image lobbyBackground(int /*w*/, int /*h*/) { return Image(8, 8); }
Image logoPicture(int /*w*/, int /*h*/) { return Image(8, 8); }
Image boosterPanel(int /*w*/, int /*h*/) { return Image(8, 8); }
Image bigWinPanel(int /*w*/, int /*h*/) { return Image(8, 8); }
Image freeSpinsPanel(int /*w*/, int /*h*/) { return Image(8, 8); }
Image coinPicture(int /*size*/) { return Image(8, 8); }
Image fxAnticipation(int /*frame*/) { return Image(8, 8); }
Image fxCoin(int /*frame*/, int /*frames*/) { return Image(8, 8); }
Image fxBooster(int /*frame*/) { return Image(8, 8); }
Image fxLevelUp(int /*frame*/) { return Image(8, 8); }
Image fxTitle(const char* /*text*/, TitleStyle /*style*/, int /*frame*/) { return Image(8, 8); }
Sound reelLoopSound() { return Sound(0.1f, false); }
Sound reelStopSound() { return Sound(0.1f, false); }
Sound cashSound() { return Sound(0.1f, false); }
Sound clickSound() { return Sound(0.1f, false); }
Sound anticipationSound() { return Sound(0.1f, false); }
Sound scatterSound(int /*step*/) { return Sound(0.1f, false); }
Sound cardTickSound() { return Sound(0.1f, false); }
Sound expandSound() { return Sound(0.1f, false); }
Sound boosterSound() { return Sound(0.1f, false); }
Sound wheelMusic() { return Sound(0.1f, false); }
Sound wheelSpinSound() { return Sound(0.1f, false); }
Sound bigWinSound() { return Sound(0.1f, false); }
Sound levelUpSound() { return Sound(0.1f, false); }
Sound jackpotSound() { return Sound(0.1f, false); }
Sound lobbyMusic() { return Sound(0.1f, false); }
Sound machineMusic(const Theme& /*t*/) { return Sound(0.1f, false); }
Sound symbolClip(const Theme& /*t*/, int /*symbol*/) { return Sound(0.1f, false); }
}
