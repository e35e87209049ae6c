#!/usr/bin/env python3
"""Packs the game's assets for the browser build (scripts/web).

    pack.py ASSETS OUT [CACHE]

OUT/lobby.pack holds what the lobby shows (the data files, the interface, the cards and the
machines' cards and symbols for the lobby's adverts, the font); OUT/common.pack the effects every
machine shows; OUT/game.pack, game2.pack and game3.pack each one machine's own pictures. The
page fetches the lobby's pack first and the others when a machine first opens. A pack is "SLPK", the length of a JSON
index (4 bytes, little-endian), the index ([[path, size], ...], paths under /assets), then the
files' bytes one after another; shell.js unpacks it into the page's file system.

Pictures go in with a palette (pngquant, quality at least 80 of 100, which no eye tells from
the original at the game's sizes: a third of the bytes); a picture that cannot keep that
quality with 256 colours goes in as it is. The quantized pictures are kept in CACHE (default
OUT/../web-cache) and made again only when their source is newer.

Sounds are Ogg Vorbis files beside the packs (OUT/assets/.../x.ogg), which the browser fetches
and decodes when a sound first plays. In the pack each sound is a stand-in WAV of the same
length (8-bit mono at 100 frames a second), so the game knows its clips' lengths as it does on
the desktop.
"""
import concurrent.futures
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


def quantize(src, dst):
    """The picture for the browser: pngquant's palette form when it keeps the quality, else the
    picture as it is (an empty file in the cache says so)."""
    if os.path.exists(dst) and os.path.getmtime(dst) >= os.path.getmtime(src):
        return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    # One thread each (the packer runs several at once; OpenMP's threads would only spin).
    done = subprocess.run(["pngquant", "--quality=80-100", "--speed", "3", "--strip", "--force",
                           "--output", dst + ".tmp", "--", src],
                          env=dict(os.environ, OMP_NUM_THREADS="1"))
    if done.returncode == 0:
        os.replace(dst + ".tmp", dst)
    elif done.returncode in (98, 99):  # larger than the original, or below the quality
        open(dst, "wb").close()
    else:
        raise SystemExit("pngquant failed on " + src)


def picture(src, dst):
    with open(dst, "rb") as f:
        data = f.read()
    if not data:
        with open(src, "rb") as f:
            data = f.read()
    return data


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
    cache = sys.argv[3] if len(sys.argv) > 3 else os.path.join(out, os.pardir, "web-cache")
    os.makedirs(out, exist_ok=True)
    files = []
    for folder, dirs, names in os.walk(assets):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(folder, name)
            files.append((full, os.path.relpath(full, assets).replace(os.sep, "/")))
    pictures = {full: os.path.join(cache, rel) for full, rel in files if rel.endswith(".png")}
    with concurrent.futures.ThreadPoolExecutor(max_workers=int(os.environ.get("SLOTS_JOBS") or os.cpu_count() or 2)) as pool:
        list(pool.map(lambda item: quantize(*item), pictures.items()))
    packs = {name: [] for name in ("lobby", "common") + MACHINES}
    for full, rel in files:
        if rel.endswith(".wav"):
            encode_ogg(full, os.path.join(out, "assets", rel[:-4] + ".ogg"))
            data = stand_in(full)
        elif full in pictures:
            data = picture(full, pictures[full])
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
