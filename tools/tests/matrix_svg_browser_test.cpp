// SPDX-License-Identifier: MIT
// The matrix picture as headless chromium draws it: the pixels under each
// key have the colour of what the library does to it. Exits 77 (skipped)
// without a browser or without libpng to read its screenshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#ifdef RORAVUZE_HAVE_PNG
#include <png.h>
#endif

#include "child_process.h"
#include "read_file.h"
#include "svg_keys.h"

namespace roravuze::tool::test {
namespace {

namespace fs = std::filesystem;

// Has the tool write a handle's matrix as SVG, lets a headless browser take a screenshot of it,
// and compares pixels inside the caps with the colours expected there. main sets the three strings
// below before RUN_ALL_TESTS, because render reads them. render leaves the parsed SVG and the
// decoded screenshot side by side in a Rendered, one SVG unit to one pixel, so a cap's coordinates
// from the first address its pixels in the second.
std::string browserPath;
std::string toolPath;
std::string workDir;

constexpr int kSkipped = 77;

// Signed ints let Image::at answer -1, which no pixel has, and let near subtract without wrapping.
struct Rgb {
  int r, g, b;
};

// The fills of the classes and of the NLS mark, as the picture's style sets them.
constexpr Rgb kUnchanged{0xFF, 0xFF, 0xFF};
constexpr Rgb kRewritten{0x56, 0xB4, 0xE9};
constexpr Rgb kDiscarded{0xD5, 0x5E, 0x00};
constexpr Rgb kMark{0x00, 0x00, 0x00};

Rgb fillOf(const std::string& fate) {
  if (fate == "rewritten") return kRewritten;
  if (fate == "discarded") return kDiscarded;
  return kUnchanged;
}

// Each channel may be off by up to 6, so 0x56 (86) accepts 80 to 92. The four colours above lie
// over 100 apart in some channel, so no pixel matches two of them.
bool near(Rgb a, Rgb b) {
  constexpr int kTolerance = 6;
  return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
         std::abs(a.b - b.b) <= kTolerance;
}

std::string text(Rgb c) {
  char t[8];
  std::snprintf(t, sizeof t, "#%02X%02X%02X", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
  return t;
}

struct Image {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgb at(double x, double y) const {
    const auto px = static_cast<unsigned>(std::floor(x)), py = static_cast<unsigned>(std::floor(y));
    if (px >= width || py >= height) return {-1, -1, -1};
    // With width 100, the point (12.5, 3.9) is pixel (12, 3), at byte (3 * 100 + 12) * 3 = 936.
    // Widening py first keeps the product in size_t.
    const uint8_t* p = &rgb[(size_t{py} * width + px) * 3];
    return {p[0], p[1], p[2]};
  }
};

#ifdef RORAVUZE_HAVE_PNG
bool readPng(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Chosen between begin and finish, this has libpng convert whatever the file holds to 8-bit RGB;
  // PNG_IMAGE_SIZE below depends on it.
  png.format = PNG_FORMAT_RGB;
  image.width = png.width;
  image.height = png.height;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed without gaps, as Image::at indexes them.
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}
#endif

// Draws the matrix of one handle and takes the browser's screenshot of it.
struct Rendered {
  SvgPicture picture;
  Image image;

  // The pointer goes into picture.keys and lasts only while that vector is unchanged; null when no
  // cap matches all three.
  const SvgKey* key(unsigned code, const std::string& column, bool secondary = false) const {
    for (const SvgKey& k : picture.keys)
      if (k.key == code && k.column == column && k.secondary == secondary) return &k;
    return nullptr;
  }
  // Inside the cap, clear of its border and its text.
  Rgb left(const SvgKey& k) const { return image.at(k.x + 2.5, k.y + k.h / 2); }
  Rgb right(const SvgKey& k) const { return image.at(k.x + k.w - 3, k.y + k.h / 2); }
  // Near the top right corner, where a marked key is expected black and an unmarked one shows its
  // fill. A cap at (10, 20), 40 wide, is read at (46, 24).
  Rgb markCorner(const SvgKey& k) const { return image.at(k.x + k.w - 4, k.y + 4); }
};

// The assertions return from here only, not from the test that called, so the caller has to look
// for a fatal failure before it uses out.
void render(const std::string& name, const std::vector<std::string>& options, Rendered& out) {
  const fs::path dir = fs::absolute(workDir);
  const fs::path svg = dir / (name + ".svg"), png = dir / (name + ".png");
  const fs::path profile = dir / (name + "-profile"), log = dir / (name + "-browser.log");
  std::vector<std::string> args{toolPath, "matrix", "--format", "svg", "-o", svg.string()};
  args.insert(args.end(), options.begin(), options.end());
  ASSERT_EQ(runProgram(args, nullptr), 0);
  out.picture = readSvgPicture(readFile(svg.string()));
  ASSERT_GT(out.picture.keys.size(), 0u);

  fs::remove_all(profile);
  // A screenshot left by an earlier run would otherwise be read as this one's if the browser wrote
  // none.
  fs::remove(png);
  // Rounded up so a fractional edge stays in the window: 640.2 becomes 641.
  const auto w = static_cast<int>(std::ceil(out.picture.width));
  const auto h = static_cast<int>(std::ceil(out.picture.height));
  std::vector<std::string> browser{browserPath,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.string(),
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--window-size=" + std::to_string(w) + "," + std::to_string(h),
                                   "--screenshot=" + png.string()};
  // The sandbox refuses to start as root.
  if (geteuid() == 0) browser.push_back("--no-sandbox");
  browser.push_back("file://" + svg.string());
  const int rc = runProgram(browser, nullptr, log.string());
  // Before the assertion, so that the profile goes even when the browser failed; the log stays.
  fs::remove_all(profile);
  ASSERT_EQ(rc, 0) << "the browser failed; its output is in " << log;
#ifdef RORAVUZE_HAVE_PNG
  ASSERT_TRUE(readPng(png.string(), out.image)) << "cannot read " << png;
#endif
  // Any other size would mean scaling or cropping, and the caps' coordinates would miss their
  // pixels.
  ASSERT_EQ(out.image.width, static_cast<unsigned>(w));
  ASSERT_EQ(out.image.height, static_cast<unsigned>(h));
}

class Japan0To5 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    render("browser-japan-0-to-5", {"-c", "81", "-s", "0", "-t", "5", "--src-cp", "932"}, shown_);
  }
  static Rendered shown_;
};
Rendered Japan0To5::shown_;

TEST_F(Japan0To5, KnownKeysHaveTheColourOfWhatBecomesOfThem) {
  ASSERT_FALSE(HasFatalFailure());
  struct Known {
    unsigned key;
    const char* column;
    Rgb fill;
    bool secondary = false;  // the key with the E0 prefix
  };
  // Type 0 carries '@' on 1A, type 5 on 29; neither has Ctrl with it. Type
  // 5 takes right Ctrl for the left one, and the arrows as they are.
  const Known known[] = {
      {0x1A, "Normal", kRewritten},       {0x1A, "Ctrl", kDiscarded},
      {0x1A, "Shift", kRewritten},        {0x3A, "Shift", kRewritten},
      {0x3A, "Normal", kDiscarded},       {0x10, "Normal", kUnchanged},
      {0x70, "Alt", kDiscarded},          {0x54, "Normal", kUnchanged},
      {0x7D, "Ctrl", kRewritten},         {0x1D, "Normal", kRewritten, true},
      {0x4B, "Normal", kUnchanged, true},
  };
  for (const Known& k : known) {
    const SvgKey* key = shown_.key(k.key, k.column, k.secondary);
    ASSERT_NE(key, nullptr) << std::hex << k.key << " " << k.column;
    EXPECT_TRUE(near(shown_.left(*key), k.fill))
        << std::hex << k.key << " " << k.column << ": " << text(shown_.left(*key)) << ", not "
        << text(k.fill);
    EXPECT_TRUE(near(shown_.right(*key), k.fill))
        << std::hex << k.key << " " << k.column << ": " << text(shown_.right(*key));
  }
}

// The expected fill comes from the class in the SVG itself, so this checks the painting of all
// caps, while the table above pins the fills of known keys.
TEST_F(Japan0To5, EveryKeyHasTheColourOfItsClass) {
  ASSERT_FALSE(HasFatalFailure());
  // Counts samples, two per cap; the first five are reported one by one, the rest only in the
  // total.
  int wrong = 0;
  for (const SvgKey& k : shown_.picture.keys) {
    const Rgb want = fillOf(k.fate);
    for (const Rgb got : {shown_.left(k), shown_.right(k)}) {
      if (near(got, want)) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << std::hex << k.key << " " << k.column << " (" << k.fate
                      << "): " << text(got) << ", not " << text(want);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SameLayout, KeysWithNlsBitsCarryTheMark) {
  Rendered shown;
  render("browser-japan-0-to-0", {"-c", "81", "-s", "0", "-t", "0", "--src-cp", "932"}, shown);
  ASSERT_FALSE(HasFatalFailure());
  // Kana alone sets NLS bits 0C; Q sets none.
  const SvgKey* kana = shown.key(0x70, "Normal");
  const SvgKey* q = shown.key(0x10, "Normal");
  ASSERT_TRUE(kana && q);
  EXPECT_TRUE(near(shown.markCorner(*kana), kMark)) << text(shown.markCorner(*kana));
  EXPECT_TRUE(near(shown.left(*kana), kRewritten)) << text(shown.left(*kana));
  // Q shows that the corner is black because of the mark, not on every key.
  EXPECT_TRUE(near(shown.markCorner(*q), kUnchanged)) << text(shown.markCorner(*q));
}

// The browser named by RORAVUZE_BROWSER, else chromium on the PATH.
std::string findBrowser() {
  if (const char* given = std::getenv("RORAVUZE_BROWSER"); given && *given) return given;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  // Both names are tried in a directory before the next one, so the order of PATH wins over that
  // of the names.
  while (std::getline(dirs, dir, ':'))
    for (const char* name : {"chromium", "chromium-browser"}) {
      // An empty entry, as in /usr/bin::/opt, means the current directory.
      const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  return "";
}

}  // namespace
}  // namespace roravuze::tool::test

// matrix_svg_browser_test TOOL WORKDIR [gtest options]
int main(int argc, char** argv) {
  using namespace roravuze::tool::test;
  // Takes the gtest options out of argv, so exactly the two paths must remain.
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TOOL WORKDIR\n", argv[0]);
    return 2;
  }
#ifndef RORAVUZE_HAVE_PNG
  std::printf("SKIPPED: built without libpng (Debian package libpng-dev) to read the screenshot\n");
  return kSkipped;
#endif
  browserPath = findBrowser();
  if (browserPath.empty()) {
    std::printf(
        "SKIPPED: no chromium on the PATH (Debian package chromium) to render the picture\n");
    return kSkipped;
  }
  toolPath = argv[1];
  workDir = argv[2];
  return RUN_ALL_TESTS();
}
