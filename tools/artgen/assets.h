// The asset table: the one list of every file the generator writes into the asset folder, with
// the size each picture must have and the length each sound must fall within. The generator
// makes exactly these files and `--check` verifies exactly these files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"
#include "synth.h"

namespace slots::art {

struct AssetSpec {
  // Path relative to the asset root. For a sequence (frames > 1) the path names a folder and the
  // files are <path>/00.png, <path>/01.png, ...
  std::string path;
  bool isPicture = true;
  int width = 0, height = 0;             // pictures
  int frames = 1;                        // pictures: number of files in the sequence
  float minSeconds = 0, maxSeconds = 0;  // sounds
  std::function<Image(int frame)> picture;
  std::function<Sound()> sound;

  // The relative path of frame `frame`'s file (the path itself for single files).
  std::string file(int frame) const;
};

const std::vector<AssetSpec>& assetTable();

}  // namespace slots::art
