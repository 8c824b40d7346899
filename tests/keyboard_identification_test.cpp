// SPDX-License-Identifier: MIT
// DBKBDINIT: keyboard-type codes by class, country and identifier pair.
#include <gtest/gtest.h>

#include "boot_drive.h"
#include "library_fixture.h"

namespace roravuze {
namespace {

using KeyboardIdentificationTest = testing::FilterTest;
using KoreanIdentificationTest = testing::BootDriveTest;

constexpr uint16_t kUntouched = 0xBEEF;

TEST_F(KeyboardIdentificationTest, TypeByClassCountryAndPair) {
  struct Case {
    uint16_t country;
    uint16_t kbdClass;
    uint16_t subId;
    uint16_t id;
    uint16_t result;
    uint16_t type;  // kUntouched on an error
  };
  const Case cases[] = {
      // Classes 5 and 6 on any system, whatever the identifiers.
      {1, 5, 0, 0, DEZID_OK, 5},
      {0, 6, 0x31, 0x3031, DEZID_OK, 6},
      {81, 5, 0x32, 0x82B3, DEZID_OK, 5},
      {82, 6, 0xFFFF, 0xFFFF, DEZID_OK, 6},
      {86, 6, 0, 0, DEZID_OK, 6},
      // Any other class.
      {81, 2, 0x31, 0x3031, DEZID_ERR_PARAMETER, kUntouched},
      {81, 0, 0x31, 0x3031, DEZID_ERR_PARAMETER, kUntouched},
      {1, 7, 0, 0, DEZID_ERR_PARAMETER, kUntouched},
      {88, 0x0105, 0, 0, DEZID_ERR_PARAMETER, kUntouched},
      // Class 1, Japan and Taiwan; both words of the pair must match.
      {81, 1, 0x31, 0x3031, DEZID_OK, 0},
      {81, 1, 0x32, 0x82B3, DEZID_OK, 1},
      {81, 1, 0x33, 0x82B3, DEZID_ERR_PARAMETER, kUntouched},
      {81, 1, 0x31, 0x82B3, DEZID_ERR_PARAMETER, kUntouched},
      {81, 1, 0x32, 0x3031, DEZID_ERR_PARAMETER, kUntouched},
      {88, 1, 0x31, 0x3031, DEZID_OK, 0},
      {88, 1, 0x32, 0x82B3, DEZID_OK, 1},
      {88, 1, 0x31, 0x3032, DEZID_ERR_PARAMETER, kUntouched},
      // Korea: the second keyboard is type 1, the first is probed (no CONFIG.SYS here).
      {82, 1, 0x32, 0x82B3, DEZID_OK, 1},
      {82, 1, 0x31, 0x3031, DEZID_OK, 10},
      {82, 1, 0x00, 0x0000, DEZID_ERR_PARAMETER, kUntouched},
      // China knows the second keyboard only.
      {86, 1, 0x32, 0x82B3, DEZID_OK, 0},
      {86, 1, 0x31, 0x3031, DEZID_ERR_PARAMETER, kUntouched},
      {86, 1, 0x33, 0x1234, DEZID_ERR_PARAMETER, kUntouched},
      // Every other country knows neither.
      {1, 1, 0x31, 0x3031, DEZID_ERR_PARAMETER, kUntouched},
      {0, 1, 0x32, 0x82B3, DEZID_ERR_PARAMETER, kUntouched},
      {87, 1, 0x32, 0x82B3, DEZID_ERR_PARAMETER, kUntouched},
  };
  for (const Case& c : cases) {
    setCountry(c.country);
    uint16_t type = kUntouched;
    EXPECT_EQ(DBKBDINIT(c.kbdClass, c.subId, c.id, &type), c.result)
        << "country " << c.country << " class " << c.kbdClass << std::hex << " pair 0x" << c.subId
        << ", 0x" << c.id;
    EXPECT_EQ(type, c.type) << "country " << c.country << " class " << c.kbdClass << std::hex
                            << " pair 0x" << c.subId << ", 0x" << c.id;
  }
}

TEST_F(KeyboardIdentificationTest, NullOutputIsAParameterErrorAfterTheCountryRefresh) {
  setCountry(88);
  EXPECT_EQ(DBKBDINIT(5, 0, 0, nullptr), DEZID_ERR_PARAMETER);
  EXPECT_EQ(libraryState().countryCode, 88);
  setCountry(81);
  EXPECT_EQ(DBKBDINIT(1, 0x31, 0x3031, nullptr), DEZID_ERR_PARAMETER);
  EXPECT_EQ(libraryState().countryCode, 81);
}

TEST_F(KeyboardIdentificationTest, LeavesTheHandleTableUninitialised) {
  setCountry(81);
  uint16_t type = kUntouched;
  ASSERT_EQ(DBKBDINIT(5, 0, 0, &type), DEZID_OK);
  const LibraryState& s = libraryState();
  EXPECT_EQ(s.initialized, 0);
  EXPECT_EQ(s.countryCode, 81);
  EXPECT_EQ(s.handleTable[0].handle, 0);  // not yet marked free
  EXPECT_EQ(s.handleTable[99].handle, 0);

  // The first handle call initialises the table and asks for the country again.
  setCountry(88);
  EXPECT_EQ(DBKBDOPEN(1, 1, 0, 950, 950), DEZID_LAYOUTS_DIFFER);
  EXPECT_EQ(s.initialized, 1);
  EXPECT_EQ(s.countryCode, 88);
  EXPECT_EQ(s.handleTable[99].handle, FREE_HANDLE);
  EXPECT_EQ(entryOf(1).settings.dstMap, RemapTableId::kRT2);
}

TEST_F(KeyboardIdentificationTest, RefreshesTheCountryOfAnInitialisedLibrary) {
  setCountry(81);
  ASSERT_EQ(DBKBDOPEN(1, 0, 0, 932, 942), DEZID_OK);
  setCountry(82);
  uint16_t type = kUntouched;
  ASSERT_EQ(DBKBDINIT(1, 0x32, 0x82B3, &type), DEZID_OK);
  EXPECT_EQ(type, 1);
  const LibraryState& s = libraryState();
  EXPECT_EQ(s.countryCode, 82);
  EXPECT_EQ(s.initialized, 1);
  // Open handles stay as they were; new ones follow the new country.
  EXPECT_EQ(entryOf(1).keys().cpGuard(), 1);
  EXPECT_EQ(entryOf(1).settings.srcMap, RemapTableId::kRJ1);
  EXPECT_EQ(DBKBDOPEN(2, 0, 0, 949, 949), DEZID_OK);
  EXPECT_EQ(entryOf(2).settings.srcMap, RemapTableId::kRK1);
}

TEST_F(KoreanIdentificationTest, TheDriverOptionK3MakesType11) {
  setCountry(82);
  struct Case {
    const char* config;  // null: no CONFIG.SYS
    uint16_t type;
  };
  const Case cases[] = {
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /K3\r\n", 11},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /k0\r\n", 10},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /k1\r\n", 10},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS /k2\r\n", 10},
      {"DEVICE=C:\\OS2\\MDOS\\$VORHG2.SYS\r\n", 10},
      {nullptr, 10},
  };
  for (const Case& c : cases) {
    if (c.config)
      writeConfig(c.config);
    else
      removeConfig();
    uint16_t type = kUntouched;
    EXPECT_EQ(DBKBDINIT(1, 0x31, 0x3031, &type), DEZID_OK);
    EXPECT_EQ(type, c.type) << (c.config ? c.config : "no file");
  }
}

}  // namespace
}  // namespace roravuze
