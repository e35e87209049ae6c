/*
 * Checks that pictures, held as four bytes per pixel, survive encoding, decoding, bilinear scaling
 * and saving to files. Gradient feeds the codec tests with pixels that differ in every channel,
 * while Grey and Channel0 let the scaling tests state a picture as a short list of numbers. PNG is
 * compared byte for byte; JPEG is lossy, so it is held to a mean colour error. Failure is reported
 * in return values: the encoders give no bytes, and the decoder gives an error text with an empty
 * picture.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace slots {
namespace {

// A picture with every channel varying, alpha included.
Picture Gradient(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.at(x, y);
      // The max keeps the divisor above zero for a picture one pixel wide or high; the channel is
      // then just 0.
      px[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      px[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      // The cast wraps this at 256, for instance x + y = 37 gives 259, stored as 3.
      px[2] = static_cast<uint8_t>((x + y) * 7);
      // Stays in range up to a width of 86; at width 64 the last column has alpha 255 - 63 * 3 =
      // 66.
      px[3] = static_cast<uint8_t>(255 - x * 3);
    }
  }
  return p;
}

// Averages the absolute difference over R, G and B. Alpha is left out because JPEG does not carry
// it. Both pictures must have the same size and not be empty: b is indexed by a's length, and the
// divisor is the number of colour bytes, 12288 * 3 / 4 = 9216 for 64 x 48.
double MeanColourError(const Picture& a, const Picture& b) {
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
  }
  return sum / (a.pixels.size() * 3 / 4);
}

TEST(Picture, PngRoundTripIsExact) {
  const Picture original = Gradient(37, 21);
  const std::vector<uint8_t> png = EncodePng(original);
  ASSERT_FALSE(png.empty());
  PictureResult back = DecodePicture(png);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.picture.width, 37);
  EXPECT_EQ(back.picture.height, 21);
  EXPECT_EQ(back.picture.pixels, original.pixels);
}

TEST(Picture, JpegRoundTripIsCloseAndOpaque) {
  Picture original = Gradient(64, 48);
  const std::vector<uint8_t> fine = EncodeJpeg(original, 95);
  const std::vector<uint8_t> coarse = EncodeJpeg(original, 5);
  ASSERT_FALSE(fine.empty());
  ASSERT_FALSE(coarse.empty());
  EXPECT_LT(coarse.size(), fine.size());
  EXPECT_EQ(fine[0], 0xFF);  // JPEG start-of-image marker
  EXPECT_EQ(fine[1], 0xD8);

  PictureResult back = DecodePicture(fine);
  ASSERT_TRUE(back.ok()) << back.error;
  // These stop the test on a mismatch, because MeanColourError below would otherwise index past
  // the smaller picture.
  ASSERT_EQ(back.picture.width, 64);
  ASSERT_EQ(back.picture.height, 48);
  EXPECT_LT(MeanColourError(original, back.picture), 3.0);
  // Alpha is every fourth byte starting at 3. The original goes down to 66, so 255 everywhere
  // means it was dropped and filled in as opaque.
  for (size_t i = 3; i < back.picture.pixels.size(); i += 4) ASSERT_EQ(back.picture.pixels[i], 255) << i;

  // Quality outside 1..100 is clamped, not refused.
  EXPECT_EQ(EncodeJpeg(original, 500), EncodeJpeg(original, 100));
  EXPECT_EQ(EncodeJpeg(original, -3), EncodeJpeg(original, 1));
}

TEST(Picture, EncodingNothingGivesNothing) {
  EXPECT_TRUE(EncodeJpeg(Picture{}, 75).empty());
  EXPECT_TRUE(EncodePng(Picture{}).empty());
}

// One channel value repeated in R, G, B and A.
Picture Grey(int w, int h, std::vector<int> values) {
  Picture p(w, h);
  // Values run row by row, one per pixel, and there must be no more than w * h of them, as the
  // index is not checked.
  for (size_t i = 0; i < values.size(); ++i) {
    for (int c = 0; c < 4; ++c) p.pixels[i * 4 + c] = static_cast<uint8_t>(values[i]);
  }
  return p;
}

// One channel is enough to describe a picture made by Grey, whose four channels are equal.
std::vector<int> Channel0(const Picture& p) {
  std::vector<int> out;
  for (size_t i = 0; i < p.pixels.size(); i += 4) out.push_back(p.pixels[i]);
  return out;
}

TEST(Picture, BilinearTwoByTwoToFourByFour) {
  // Pixel centres aligned: destination columns sample the source at 0, 0.25, 0.75 and 1 of
  // the way between the two source columns (the outer ones clamp to the edge); rows alike.
  const Picture src = Grey(2, 2, {0, 200, 100, 20});
  const Picture dst = ScaleBilinear(src, 4, 4);
  ASSERT_EQ(dst.width, 4);
  ASSERT_EQ(dst.height, 4);
  // Column 1 samples the source at (1 + 0.5) * 2 / 4 - 0.5 = 0.25, so the top row gives 0 * 0.75 +
  // 200 * 0.25 = 50 and the bottom row 100 * 0.75 + 20 * 0.25 = 80. Row 1 then mixes these as 50 *
  // 0.75 + 80 * 0.25 = 57.5, stored as 58.
  const std::vector<int> expected = {
      0,   50, 150, 200,  //
      25,  58, 123, 155,  // 57.5, 122.5 round up
      75,  73, 68,  65,   // 72.5, 67.5 round up
      100, 80, 40,  20,
  };
  EXPECT_EQ(Channel0(dst), expected);
  // Every channel gets the same filter.
  for (size_t i = 0; i < dst.pixels.size(); i += 4) {
    EXPECT_EQ(dst.pixels[i + 1], dst.pixels[i]);
    EXPECT_EQ(dst.pixels[i + 3], dst.pixels[i]);
  }
}

TEST(Picture, BilinearKnownSizes) {
  const Picture src = Grey(2, 2, {0, 200, 100, 20});
  EXPECT_EQ(Channel0(ScaleBilinear(src, 1, 1)), std::vector<int>{80});  // the mean
  EXPECT_EQ(Channel0(ScaleBilinear(src, 2, 2)), Channel0(src));         // same size: unchanged
  // Only the rows are merged: (0 + 100) / 2 = 50 and (200 + 20) / 2 = 110.
  EXPECT_EQ(Channel0(ScaleBilinear(src, 2, 1)), (std::vector<int>{50, 110}));
  EXPECT_EQ(Channel0(ScaleBilinear(Grey(1, 1, {77}), 3, 2)), std::vector<int>(6, 77));
  // An empty source stays empty whatever size is asked for.
  EXPECT_TRUE(ScaleBilinear(Picture{}, 4, 4).empty());
}

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Picture, BadBytesGiveAClearError) {
  const std::vector<uint8_t> png = EncodePng(Gradient(8, 8));
  const std::vector<uint8_t> jpeg = EncodeJpeg(Gradient(8, 8), 80);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The cut PNG and JPEG cases start as valid files do, so recognising the format is not enough;
  // the decoder must also notice that data runs out.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"text", Bytes("<html>404 Not Found</html>")},
      {"png_signature_only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"png_cut_in_half", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"jpeg_header_only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
      {"gif", Bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;")},
  };
  for (const Case& c : cases) {
    PictureResult r = DecodePicture(c.bytes);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    // A failed decode must not hand back a partly filled picture.
    EXPECT_TRUE(r.picture.empty()) << c.what;
  }
}

TEST(Picture, OversizedPictureIsRefused) {
  // A valid PNG header announcing 20000 x 1 pixels: refused before anything is allocated.
  Picture wide(kMaxPictureSide + 1, 1);
  // One pixel too many on a single side is enough, however small the area.
  PictureResult r = DecodePicture(EncodePng(wide));
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.picture.empty());
}

TEST(Picture, FilesByExtension) {
  test::TempDir dir;
  const Picture original = Gradient(16, 9);
  std::string error;
  ASSERT_TRUE(SavePicture(dir / "shot.png", original, 90, &error)) << error;
  // An upper-case extension must work for saving as well as for loading.
  ASSERT_TRUE(SavePicture(dir / "avatar.JPG", original, 90, &error)) << error;

  PictureResult png = LoadPicture(dir / "shot.png");
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(png.picture.pixels, original.pixels);

  PictureResult jpg = LoadPicture(dir / "avatar.JPG");
  ASSERT_TRUE(jpg.ok()) << jpg.error;
  EXPECT_EQ(jpg.picture.pixels[3], 255);  // written as JPEG: no alpha

  PictureResult missing = LoadPicture(dir / "none.png");
  EXPECT_FALSE(missing.ok());
  // The error has to name the file that could not be loaded.
  EXPECT_NE(missing.error.find("none.png"), std::string::npos) << missing.error;
  EXPECT_FALSE(SavePicture(dir / "x.png", Picture{}, 90, &error));
}

}  // namespace
}  // namespace slots
