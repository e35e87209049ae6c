#!/usr/bin/env python3
"""Packs the game's assets for the browser build (scripts/web).

    pack.py ASSETS OUT

OUT/lobby.pack holds what the lobby shows (the data files, the interface, the cards and the
machines' cards and symbols for the lobby's adverts, the font); OUT/common.pack the effects every
machine shows; OUT/game.pack, game2.pack and game3.pack each one machine's own pictures. The
page fetches the lobby's pack first and the others when a machine first opens. A pack is "SLPK", the length of a JSON
index (4 bytes, little-endian), the index ([[path, size], ...], paths under /assets), then the
files' bytes one after another; shell.js unpacks it into the page's file system.

Sounds are Ogg Vorbis files beside the packs (OUT/assets/.../x.ogg), which the browser fetches
and decodes when a sound first plays. In the pack each sound is a stand-in WAV of the same
length (8-bit mono at 100 frames a second), so the game knows its clips' lengths as it does on
the desktop.
"""
import io
import json
import os
import struct
import subprocess
import sys
import wave

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MACHINES = ("game", "game2", "game3")


def pack_of(rel):
    parts = rel.split("/")
    if parts[0] == "fx":
        return "common"
    if len(parts) > 2 and parts[0] == "machines" and parts[1] in MACHINES:
        if parts[2] in ("lobby_card.png", "symbols"):
            return "lobby"
        return parts[1]
    return "lobby"


def stand_in(path):
    with wave.open(path, "rb") as w:
        seconds = w.getnframes() / float(w.getframerate())
    out = io.BytesIO()
    with wave.open(out, "wb") as s:
        s.setnchannels(1)
        s.setsampwidth(1)
        s.setframerate(100)
        s.writeframes(b"\x80" * max(1, round(seconds * 100)))
    return out.getvalue()


def encode_ogg(src, dst):
    if os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(src):
        return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    subprocess.run(["oggenc", "--quiet", "-q", "3", "-o", dst, src], check=True)


def write_pack(path, files):
    index = [[name, len(data)] for name, data in files]
    head = json.dumps(index, separators=(",", ":")).encode()
    packed = b"SLPK" + struct.pack("<I", len(head)) + head + b"".join(data for _, data in files)
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == packed:
                return  # unchanged: left as it is
    with open(path + ".tmp", "wb") as out:
        out.write(packed)
    os.replace(path + ".tmp", path)


def main():
    assets, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    packs = {name: [] for name in ("lobby", "common") + MACHINES}
    for folder, dirs, names in os.walk(assets):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, assets).replace(os.sep, "/")
            if name.endswith(".wav"):
                encode_ogg(full, os.path.join(out, "assets", rel[:-4] + ".ogg"))
                data = stand_in(full)
            else:
                with open(full, "rb") as f:
                    data = f.read()
            packs[pack_of(rel)].append(("/assets/" + rel, data))
    with open(FONT, "rb") as f:
        packs["lobby"].append(("/assets/fonts/" + os.path.basename(FONT), f.read()))
    for name, files in packs.items():
        write_pack(os.path.join(out, name + ".pack"), files)


if __name__ == "__main__":
    main()
