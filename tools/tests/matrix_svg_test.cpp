// SPDX-License-Identifier: MIT
// The matrix picture against the matrix JSON of the same handle: every key
// once per column, with the JSON's fate, destination and NLS bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "read_file.h"
#include "svg_keys.h"

namespace roravuze::tool::test {
namespace {

std::string toolPath;
std::string workDir;

// A key drawn on the keyboard, in the row of another, under its name.
struct Placed {
  unsigned key, besideKey;
  const char* name;
};

struct Handle {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> inTitle;  // what the document's title must name
  std::vector<Placed> placed = {};
  std::vector<unsigned> inStrip = {};  // keys this country's keyboard has no place for
};

const Handle kHandles[] = {
    {"japan_0_to_5",
     {"-c", "81", "-s", "0", "-t", "5", "--src-cp", "932"},
     {"81", "Japan", "type 0", "type 5", "932"},
     {{0x7D, 0x0E, "Yen"}, {0x70, 0x39, "Kana"}, {0x1A, 0x19, "@"}},
     {0x54}},
    // Same layout: delivered keys carry NLS shift bits.
    {"japan_same_layout", {"-c", "81", "-s", "0", "-t", "0", "--src-cp", "932"}, {"81", "type 0"}},
    // The guard of code page 942, and right-hand keys folded.
    {"japan_932_to_942",
     {"-c", "81", "-s", "1", "-t", "6", "--src-cp", "932", "--dst-cp", "942", "--secondary"},
     {"932 to 942"}},
    // 0xF1 and 0xF2 are keys of their own.
    {"korea_11_to_10",
     {"-c", "82", "-s", "11", "-t", "10", "--src-cp", "949"},
     {"82", "Korea", "type 11", "type 10", "949"},
     {{0xF1, 0x39, "Hanja"}, {0xF2, 0x39, "Hangul"}, {0x1A, 0x19, "["}},
     {0x70, 0x73, 0x79, 0x7B, 0x7D}},
    {"taiwan_1_to_0",
     {"-c", "88", "-s", "1", "-t", "0", "--src-cp", "950"},
     {"88", "Taiwan"},
     {{0x2B, 0x1B, "]"}},
     {0x70, 0x73, 0x79, 0x7B, 0x7D}},
};

void PrintTo(const Handle& handle, std::ostream* out) { *out << handle.name; }

std::string hex2(unsigned v) {
  char t[4];
  std::snprintf(t, sizeof t, "%02X", v & 0xFF);
  return t;
}

class MatrixSvg : public testing::TestWithParam<Handle> {
 protected:
  void SetUp() override {
    std::vector<std::string> args{toolPath, "matrix", "--format", "json"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    std::string out;
    ASSERT_EQ(runProgram(args, &out), 0);
    json_ = nlohmann::json::parse(out);
    // The picture goes through -o, the JSON through standard output.
    const std::string file = workDir + "/" + GetParam().name + ".svg";
    args[3] = "svg";
    args.insert(args.end(), {"-o", file});
    std::string nothing;
    ASSERT_EQ(runProgram(args, &nothing), 0);
    EXPECT_EQ(nothing, "");
    svg_ = readFile(file);
    picture_ = readSvgPicture(svg_);
    // The keys with the E0 prefix are pressed as --secondary presses every key.
    args.resize(args.size() - 2);
    args[3] = "json";
    if (std::find(args.begin(), args.end(), "--secondary") == args.end())
      args.push_back("--secondary");
    std::string flagged;
    ASSERT_EQ(runProgram(args, &flagged), 0);
    secondaryJson_ = nlohmann::json::parse(flagged);
  }

  nlohmann::json json_;
  nlohmann::json secondaryJson_;  // the same handle's presses with the secondary-key flag
  std::string svg_;
  SvgPicture picture_;
};

// Checks the caps of the picture against the cells of a matrix JSON: each
// cell drawn once, as `secondary` caps or as the others. Counts the caps
// rewritten, discarded and with the NLS mark.
void expectCellsDrawn(const SvgPicture& picture, const nlohmann::json& json, bool secondary,
                      int& rewritten, int& discarded, int& marked) {
  std::map<std::tuple<unsigned, std::string>, const SvgKey*> byCell;
  for (const SvgKey& k : picture.keys) {
    if (k.secondary != secondary) continue;
    EXPECT_TRUE(byCell.emplace(std::tuple{k.key, k.column}, &k).second)
        << "key " << hex2(k.key) << " " << k.column << " drawn twice";
  }
  const std::string prefix = secondary ? "E0 " : "";
  size_t drawn = 0;
  for (const nlohmann::json& cell : json.at("cells")) {
    const unsigned key = cell.at("key");
    const std::string column = cell.at("column");
    const std::string where = prefix + hex2(key) + " " + column;
    const auto found = byCell.find({key, column});
    if (found == byCell.end()) {
      // Of the presses with the flag, only the keys with the E0 prefix are drawn.
      if (!secondary) ADD_FAILURE() << "key " << where << " is not drawn";
      continue;
    }
    ++drawn;
    const SvgKey& k = *found->second;
    const std::string outcome = cell.at("outcome");
    EXPECT_EQ(k.fate, outcome) << where;
    EXPECT_EQ(k.title.rfind("Key " + prefix + hex2(key), 0), 0u) << where << ": " << k.title;
    // The title names the rule that decided the press, as the JSON does.
    const std::string rule = cell.at("rule");
    EXPECT_FALSE(rule.empty()) << where;
    EXPECT_NE(k.title.find(". " + rule), std::string::npos) << where << ": " << k.title;
    if (outcome == "rewritten") {
      ++rewritten;
      EXPECT_EQ(k.to, hex2(cell.at("out").at("raw"))) << where;
      EXPECT_EQ(k.toColumn, cell.at("to_column")) << where;
      EXPECT_NE(k.title.find("rewritten to key " + k.to + ", " + k.toColumn), std::string::npos)
          << where << ": " << k.title;
    } else {
      discarded += outcome == "discarded";
      EXPECT_EQ(k.to, "") << where;
      EXPECT_EQ(k.toColumn, "") << where;
    }
    const unsigned nls = cell.at("out").at("nls");
    const bool delivered = outcome != "discarded";
    EXPECT_EQ(k.nlsMark, delivered && nls != 0) << where;
    marked += k.nlsMark;
  }
  EXPECT_EQ(drawn, byCell.size()) << "caps " << prefix << "with no cell of the JSON";
}

TEST_P(MatrixSvg, EveryKeyOncePerColumnAsTheJsonHasIt) {
  int rewritten = 0, discarded = 0, marked = 0;
  expectCellsDrawn(picture_, json_, false, rewritten, discarded, marked);
  // Each handle has keys of both kinds, so none of the checks above ran idle.
  EXPECT_GT(rewritten, 0);
  EXPECT_GT(discarded, 0);
  if (std::string{GetParam().name} == "japan_same_layout") {
    EXPECT_GT(marked, 0);
  }
}

// The keys with the E0 prefix have caps of their own on every keyboard,
// with the fate of a press with the secondary-key flag, apart from the
// keys of their codes.
TEST_P(MatrixSvg, KeysWithTheE0PrefixHaveCapsOfTheirOwn) {
  int rewritten = 0, discarded = 0, marked = 0;
  expectCellsDrawn(picture_, secondaryJson_, true, rewritten, discarded, marked);
  std::map<std::tuple<bool, unsigned>, const SvgKey*> normal;
  for (const SvgKey& k : picture_.keys)
    if (k.column == "Normal") normal[{k.secondary, k.key}] = &k;
  ASSERT_TRUE(normal.count({false, 0x39})) << "no Space";
  const double stripTop = normal[{false, 0x39}]->y + normal[{false, 0x39}]->h;
  struct E0Key {
    unsigned key;
    const char* name;
  };
  for (const auto& [key, name] :
       {E0Key{0x1C, "keypad Enter"}, E0Key{0x1D, "right Ctrl"}, E0Key{0x38, "right Alt"},
        E0Key{0x47, "Home"}, E0Key{0x4B, "left arrow"}, E0Key{0x53, "Delete"}}) {
    ASSERT_TRUE(normal.count({true, key})) << "E0 " << hex2(key) << " is not drawn";
    const SvgKey& own = *normal[{true, key}];
    EXPECT_EQ(own.title.rfind("Key E0 " + hex2(key) + " (" + name + ")", 0), 0u) << own.title;
    EXPECT_LT(own.y, stripTop) << "E0 " << hex2(key) << " is not on the keyboard";
    ASSERT_TRUE(normal.count({false, key})) << hex2(key);
    const SvgKey& twin = *normal[{false, key}];
    EXPECT_TRUE(own.x != twin.x || own.y != twin.y) << "E0 " << hex2(key) << " on " << hex2(key);
  }
}

// Each country's keyboard: its own keys in their rows under their names,
// the keys it lacks in the strip below the bottom row.
TEST_P(MatrixSvg, DrawsTheCountrysOwnKeyboard) {
  std::map<unsigned, const SvgKey*> normal;
  for (const SvgKey& k : picture_.keys)
    if (k.column == "Normal" && !k.secondary) normal[k.key] = &k;
  ASSERT_TRUE(normal.count(0x39)) << "no Space";
  for (const Placed& p : GetParam().placed) {
    ASSERT_TRUE(normal.count(p.key) && normal.count(p.besideKey)) << hex2(p.key);
    EXPECT_EQ(normal[p.key]->y, normal[p.besideKey]->y)
        << hex2(p.key) << " beside " << hex2(p.besideKey);
    EXPECT_EQ(normal[p.key]->title.rfind("Key " + hex2(p.key) + " (" + p.name + ")", 0), 0u)
        << normal[p.key]->title;
  }
  for (const unsigned key : GetParam().inStrip) {
    ASSERT_TRUE(normal.count(key)) << hex2(key);
    EXPECT_GT(normal[key]->y, normal[0x39]->y) << hex2(key) << " is on the keyboard";
  }
}

TEST_P(MatrixSvg, TitleNamesTheHandle) {
  for (const std::string& part : GetParam().inTitle)
    EXPECT_NE(picture_.title.find(part), std::string::npos) << picture_.title;
}

TEST_P(MatrixSvg, NeedsNothingOutside) {
  for (const char* outside :
       {"<script", "href", "url(", "@import", "@font-face", "<image", "<foreignObject", "onload="})
    EXPECT_EQ(svg_.find(outside), std::string::npos) << outside;
  EXPECT_EQ(svg_.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg_.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_GT(picture_.width, 0);
  EXPECT_GT(picture_.height, 0);
}

INSTANTIATE_TEST_SUITE_P(Handles, MatrixSvg, testing::ValuesIn(kHandles),
                         [](const testing::TestParamInfo<Handle>& info) {
                           return std::string{info.param.name};
                         });

}  // namespace
}  // namespace roravuze::tool::test

// matrix_svg_test TOOL WORKDIR [gtest options]
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TOOL WORKDIR\n", argv[0]);
    return 2;
  }
  roravuze::tool::test::toolPath = argv[1];
  roravuze::tool::test::workDir = argv[2];
  return RUN_ALL_TESTS();
}
