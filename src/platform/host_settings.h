// SPDX-License-Identifier: MIT
// The RORAVUZE_* environment settings that override what a host reports,
// and the locale names the POSIX host falls back on. Parsing allocates
// nothing, since the code-page list is read on the translation path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace roravuze::host {

inline constexpr size_t kMaxCodePages = 10;

// The names of the settings in the environment. A drive's is the prefix
// followed by its letter.
inline constexpr char kCountrySetting[] = "RORAVUZE_COUNTRY";
inline constexpr char kCodePagesSetting[] = "RORAVUZE_CODEPAGES";
inline constexpr char kBootDriveSetting[] = "RORAVUZE_BOOT_DRIVE";
inline constexpr char kDriveSettingPrefix[] = "RORAVUZE_DRIVE_";
inline constexpr char kInstanceSetting[] = "RORAVUZE_INSTANCE";
// The instance names with a meaning of their own.
inline constexpr char kPrivateInstance[] = "private";
inline constexpr char kDefaultInstance[] = "default";
// The locale settings the POSIX host falls back on, in the order it reads them.
inline constexpr const char* kLocaleSettings[] = {"LC_ALL", "LC_CTYPE", "LANG"};

// RORAVUZE_COUNTRY: a decimal country code, when set and valid.
std::optional<uint16_t> countryFromSettings();

enum class ListSetting { Unset, Invalid, Valid };
// RORAVUZE_CODEPAGES: comma-separated decimal code pages, the first
// `capacity` of them written to `out` (*count receives how many).
ListSetting codePagesFromSettings(uint16_t* out, size_t capacity, size_t* count);

// RORAVUZE_BOOT_DRIVE: a drive letter A-Z (either case), when set and valid.
std::optional<char> bootDriveFromSettings();

// RORAVUZE_DRIVE_<X>: the host directory of drive X, or null.
const char* driveDirectory(char letter);

// A host path, held in place so that mapping a name allocates nothing; a
// path that does not fit maps to nothing.
inline constexpr size_t kMaxHostPath = 4096;
struct HostPath {
  char text[kMaxHostPath];
  const char* c_str() const { return text; }
};

// Maps "X:\NAME" to a host path below `directory`, the components of NAME
// joined by `separator`; a name with an empty, "." or ".." component, or a
// null directory, maps to nothing.
std::optional<HostPath> pathBelow(const char* directory, const char* os2Path, char separator);

// Maps "X:\NAME" to a host path below the directory of drive X: backslashes
// become '/', and a name with an empty, "." or ".." component, or a drive
// without a directory, maps to nothing.
std::optional<HostPath> hostPathOf(const char* os2Path);

// RORAVUZE_INSTANCE: unset means the shared instance "default"; "private"
// the process's own state; a name of 1-32 characters [A-Za-z0-9_-] a
// separate shared instance; anything else falls back to the private state.
struct InstanceSetting {
  bool shared;
  char name[33];
};
InstanceSetting instanceFromSettings();

// The first non-empty of LC_ALL, LC_CTYPE and LANG, or "".
std::string_view localeName();
// The country of a locale's territory: JP 81, KR 82, CN 86, TW 88, else 0.
uint16_t countryOfLocale(std::string_view locale);
// The code page of a locale's codeset, or 0 when the codeset is not known.
uint16_t codePageOfCodeset(std::string_view locale);
// The usual code page of a country: 932, 949, 950, 1381, else 437.
uint16_t codePageOfCountry(uint16_t country);

}  // namespace roravuze::host
