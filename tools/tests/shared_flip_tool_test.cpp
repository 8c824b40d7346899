// SPDX-License-Identifier: MIT
// The tool translating through a shared instance while this process changes
// the bytes of the tool's entry that a keystroke reads: the tool never
// crashes, and each record it prints is one its handle's setting gives or
// the answer of a damaged entry (DEZID_ERR_HANDLE, the record untouched).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_ref.h"
#include "filter/handle_table.h"
#include "roravuze.h"

namespace roravuze::tool::test {
namespace {

using Json = nlohmann::json;

std::string toolPath;

constexpr uint16_t kToolHandle = 1;

// Korean keys of the remap tables and others, with and without modifiers,
// ordered so that no two records in a row (the last and the first
// included) have one key code: no answer then depends on the record before.
std::vector<std::string> recordLines() {
  std::vector<std::string> lines;
  const unsigned scans[] = {0x02, 0x03, 0x07, 0x0C, 0x0D, 0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x1E};
  for (const char* shift : {"0000", "0002", "0104", "0208"})
    for (const unsigned release : {0x00u, 0x80u})
      for (const unsigned scan : scans) {
        char line[64];
        std::snprintf(line, sizeof line, "raw=%02X char=30 scan=%02X shift=%s", scan | release,
                      scan, shift);
        lines.emplace_back(line);
      }
  return lines;
}

// `roravuze translate --json` on the tool's handle (Korea, keyboard type 10
// to type 5, code page 949) with its standard input from a pipe and its
// output into a file.
class TranslatingTool {
 public:
  TranslatingTool(const std::string& instance, const std::string& outputFile) {
    int in[2];
    if (::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in[0], 0);
      ::dup2(out, 1);
      ::close(in[1]);
      const std::vector<std::string> args{toolPath, "translate", "--json", "-i",       instance,
                                          "-c",     "82",        "-s",     "10",       "-t",
                                          "5",      "--src-cp",  "949",    "--dst-cp", "949"};
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(toolPath.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    input_ = in[1];
  }
  ~TranslatingTool() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool running() const { return pid_ > 0 && input_ >= 0; }
  bool send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // The wait status once the tool has ended, or -1 when it has not within
  // the time (it is then killed).
  int wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

std::vector<Json> jsonLines(const std::string& file) {
  std::vector<Json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    out.push_back(Json::parse(line, nullptr, /*allow_exceptions=*/false));
  return out;
}

// How the bytes of the tool's entry are damaged while it translates.
struct Damage {
  const char* what;
  size_t offset;                // of the byte in HandleEntry
  std::vector<uint8_t> values;  // written in turn, the entry's own value between them
  bool onlySettingOrDamaged;    // every value is one no table has
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.what; }

class SharedFlipToolTest : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "roravuze-flip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    instance_ = "flip-" + std::to_string(::getpid());
    ::setenv("RORAVUZE_INSTANCE", instance_.c_str(), 1);
    ::setenv("RORAVUZE_COUNTRY", "82", 1);
    ::setenv("RORAVUZE_CODEPAGES", "949,949", 1);
    // This process holds the instance, and initialises it for Korea.
    ASSERT_EQ(DBKBDOPEN(2, 5, 10, 949, 949), DEZID_LAYOUTS_DIFFER);
  }
  void TearDown() override {
    DBKBDCLOSE(2);
    detachLibraryState();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }

  // The tool's entry, once it has opened its handle; null if it does not
  // within some seconds.
  static HandleEntry* toolEntry() {
    for (int tries = 0; tries < 2000; ++tries) {
      if (HandleEntry* e = findHandle(libraryState(), kToolHandle)) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }

  // Runs the tool on `rounds` passes over the records, while `damage` (if
  // any) is written into its entry; the answers it printed.
  std::vector<Json> translate(const std::vector<std::string>& records, int rounds,
                              const Damage* damage, int& status) {
    const std::string output = runtime_ + "/answers.jsonl";
    TranslatingTool tool(instance_, output);
    EXPECT_TRUE(tool.running());
    HandleEntry* e = toolEntry();
    EXPECT_NE(e, nullptr) << "the tool never opened its handle";
    std::atomic<bool> stop{false};
    std::thread flipper;
    if (e != nullptr && damage != nullptr) {
      flipper = std::thread([&stop, e, damage] {
        uint8_t& byte = reinterpret_cast<uint8_t*>(e)[damage->offset];
        const uint8_t own = atomicRef(byte).load(std::memory_order_relaxed);
        for (size_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
          const uint8_t value = n % 2 == 0 ? damage->values[(n / 2) % damage->values.size()] : own;
          atomicRef(byte).store(value, std::memory_order_relaxed);
          std::this_thread::yield();
        }
        atomicRef(byte).store(own, std::memory_order_relaxed);
      });
    }
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    for (int round = 0; round < rounds && e != nullptr; ++round)
      if (!tool.send(text)) break;
    tool.closeInput();
    status = tool.wait(std::chrono::seconds(120));
    stop = true;
    if (flipper.joinable()) flipper.join();
    return jsonLines(output);
  }

  std::string runtime_, instance_;
};

TEST_P(SharedFlipToolTest, TheToolPrintsOnlyRecordsOfItsSettingOrOfADamagedEntry) {
  const Damage& damage = GetParam();
  const std::vector<std::string> records = recordLines();

  // What the setting gives each record, the entry left alone.
  int status = 0;
  const std::vector<Json> setting = translate(records, 1, nullptr, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(setting.size(), records.size());
  int changedBySetting = 0;
  for (const Json& a : setting) {
    ASSERT_FALSE(a.is_discarded());
    ASSERT_NE(a["code"], DEZID_ERR_HANDLE) << a.dump();
    if (a["code"] != DEZID_OK || a["out"] != a["in"]) ++changedBySetting;
  }
  ASSERT_GT(changedBySetting, 0) << "no record tells the setting from a damaged entry";

  const int rounds = 100;
  const std::vector<Json> answers = translate(records, rounds, &damage, status);
  ASSERT_NE(status, -1) << "the tool did not end";
  ASSERT_FALSE(WIFSIGNALED(status)) << "the tool died by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(answers.size(), records.size() * rounds);

  // A damaged entry's answer writes nothing, so the swallow mark that the
  // last translation which ran left stays: the key after a run of such
  // answers may be the one it swallows, untouched.
  const auto swallowedAfterDamage = [&answers](size_t i) {
    const Json& a = answers[i];
    return i > 0 && answers[i - 1]["code"] == DEZID_ERR_HANDLE && a["code"] == DEZID_DISCARD &&
           a["out"] == a["in"] && a["rule"].get<std::string>().rfind("step 1:", 0) == 0;
  };
  int ofSetting = 0, ofDamagedEntry = 0, swallowed = 0, otherRecords = 0, unexpected = 0;
  for (size_t i = 0; i < answers.size(); ++i) {
    const Json& a = answers[i];
    const Json& expected = setting[i % records.size()];
    ASSERT_FALSE(a.is_discarded()) << "answer " << i << " is not JSON";
    ASSERT_EQ(a["in"], expected["in"]) << "answer " << i;
    const uint16_t code = a["code"];
    if (a["code"] == expected["code"] && a["out"] == expected["out"])
      ++ofSetting;
    else if (code == DEZID_ERR_HANDLE && a["out"] == a["in"])
      ++ofDamagedEntry;
    else if (swallowedAfterDamage(i))
      ++swallowed;
    else if (!damage.onlySettingOrDamaged && (code == DEZID_OK || code == DEZID_DISCARD))
      ++otherRecords;  // another table's record: a wrong record at worst
    else
      ADD_FAILURE() << "answer " << i << ": " << a.dump() << ", the setting gives "
                    << expected.dump() << " (" << ++unexpected << ")";
    if (unexpected > 5) break;
  }
  EXPECT_EQ(unexpected, 0);
  EXPECT_GT(ofSetting, 0);
  std::printf(
      "%s: %d records of the setting, %d of a damaged entry, %d swallowed after one, %d of "
      "another table\n",
      damage.what, ofSetting, ofDamagedEntry, swallowed, otherRecords);
}

constexpr size_t kSrcMap = offsetof(HandleEntry, settings) + offsetof(HandleSettings, srcMap);
constexpr size_t kDstMap = offsetof(HandleEntry, settings) + offsetof(HandleSettings, dstMap);

INSTANTIATE_TEST_SUITE_P(
    Bytes, SharedFlipToolTest,
    ::testing::Values(
        // Tables no build has: a keystroke reads the entry's own or refuses.
        Damage{"source table out of range", kSrcMap, {8, 0x80, 0xFF}, true},
        Damage{"destination table out of range", kDstMap, {9, 0x7F, 0xFE}, true},
        // Any value of the byte, the tables of other keyboards among them.
        Damage{
            "source table any value", kSrcMap, {0, 1, 2, 4, 5, 6, 7, 8, 0x10, 0x55, 0xFF}, false}),
    [](const ::testing::TestParamInfo<Damage>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
}  // namespace roravuze::tool::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TOOL\n", argv[0]);
    return 2;
  }
  roravuze::tool::test::toolPath = argv[1];
  return RUN_ALL_TESTS();
}
