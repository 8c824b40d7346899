// SPDX-License-Identifier: MIT
// The tool as another process sees it: translate answering each line of a
// pipe before the next comes, and the tool's own handle in an instance
// that this process shares with it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "roravuze.h"

namespace roravuze::tool::test {
namespace {

std::string toolPath;
std::string workDir;

// The tool with both ends of its standard input and output held by the test.
class PipedTool {
 public:
  explicit PipedTool(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(toolPath.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(toolPath.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~PipedTool() {
    closeInput();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) wait();
  }

  bool running() const { return pid_ > 0; }
  void send(const std::string& text) {
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next line of output, or "" when none comes within the time.
  std::string readLine(int timeoutMs) {
    while (true) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return "";
      char chunk[512];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  std::string buffer_;
};

constexpr int kAnswerTimeMs = 10000;

TEST(TranslateStream, AnswersEachLineBeforeTheNextAndGoesOnAfterABadOne) {
  PipedTool tool({"translate", "-c", "81", "-s", "0", "-t", "5", "--src-cp", "932"});
  ASSERT_TRUE(tool.running());
  EXPECT_EQ(tool.readLine(kAnswerTimeMs).rfind("# handle 1 runs on country 81", 0), 0u);
  // The pipe stays open: the answer must come without the end of input.
  tool.send("raw=3A scan=3A shift=0002\n");
  const std::string first = tool.readLine(kAnswerTimeMs);
  EXPECT_NE(first.find("expect DEZID_OK raw=3A char=80*"), std::string::npos) << first;
  tool.send("raw=3A shift=nonsense\n");
  tool.send("raw=BA scan=3A shift=0002\n");
  const std::string third = tool.readLine(kAnswerTimeMs);
  EXPECT_NE(third.find("key 1 raw=BA scan=3A shift=0002"), std::string::npos) << third;
  tool.closeInput();
  EXPECT_EQ(tool.readLine(kAnswerTimeMs), "");
  EXPECT_EQ(tool.wait(), 2);
}

// Runs the tool with its standard error in a file; returns the exit status.
int runTool(const std::vector<std::string>& args, std::string& output) {
  std::vector<std::string> argv{toolPath};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string log = workDir + "/tool_process_test.log";
  const int status = runProgram(argv, nullptr, log);
  std::ifstream file(log);
  std::ostringstream text;
  text << file.rdbuf();
  output = text.str();
  return status;
}

// Shift with Caps Lock on a Japanese handle from type 0 to type 5 becomes
// Alt with Caps Lock; on a handle from 0 to 0 it keeps its Shift.
bool isZeroToFive(uint16_t handle) {
  KeyRecord key{};
  key.rawScan = 0x3A;
  key.scanCode = 0x3A;
  KeyRecordSetShiftState(&key, 0x0002);
  return DBKBDTRANSLATE(handle, &key) == DEZID_OK && KeyRecordShiftState(&key) == 0x0208;
}

// The object of a shared instance, where the tool's status says it lives;
// removed however the test ends, as nothing else removes it.
class InstanceObject {
 public:
  explicit InstanceObject(const std::string& instance) {
    std::string out;
    if (runTool({"status", "-i", instance}, out) != 0) return;
    const std::string label = "\nplace: ";
    const size_t at = out.find(label);
    if (at == std::string::npos) return;
    const size_t start = at + label.size();
    place_ = out.substr(start, out.find('\n', start) - start);
  }
  ~InstanceObject() {
    if (!place_.empty()) ::unlink(place_.c_str());
  }
  const std::string& place() const { return place_; }

 private:
  std::string place_;
};

TEST(ToolHandle, LeavesAHandleOfASharedInstanceAloneAndClosesOnlyItsOwn) {
  const std::string instance = "tool-test-" + std::to_string(::getpid());
  const InstanceObject object(instance);
  ASSERT_FALSE(object.place().empty());
  ::setenv("RORAVUZE_INSTANCE", instance.c_str(), 1);
  ::setenv("RORAVUZE_COUNTRY", "81", 1);
  ::setenv("RORAVUZE_CODEPAGES", "932,932", 1);
  ASSERT_EQ(DBKBDOPEN(1, 5, 0, 932, 932), DEZID_LAYOUTS_DIFFER);
  ASSERT_TRUE(isZeroToFive(1));

  const std::vector<std::string> system{"-i", instance, "-c", "81", "--src-cp", "932"};
  const auto with = [&system](std::vector<std::string> args) {
    args.insert(args.end(), system.begin(), system.end());
    return args;
  };
  std::string out;
  for (const char* command : {"translate", "matrix"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(runTool(with({command}), out), 1);
    EXPECT_NE(out.find("handle 1 is open already"), std::string::npos) << out;
    EXPECT_TRUE(isZeroToFive(1));
  }

  EXPECT_EQ(runTool(with({"translate", "--handle", "2", "raw=1E"}), out), 0) << out;
  EXPECT_NE(out.find("# handle 2 runs on country 81"), std::string::npos) << out;
  EXPECT_EQ(runTool(with({"matrix", "--handle", "3", "--changed"}), out), 0) << out;
  EXPECT_EQ(DBKBDCLOSE(2), DEZID_ERR_HANDLE);
  EXPECT_EQ(DBKBDCLOSE(3), DEZID_ERR_HANDLE);
  EXPECT_TRUE(isZeroToFive(1));
  EXPECT_EQ(DBKBDCLOSE(1), DEZID_OK);

  // The instance the calls made is the object named, and it goes with the test.
  ASSERT_EQ(::unlink(object.place().c_str()), 0) << object.place();
  EXPECT_EQ(runTool({"status", "-i", instance}, out), 0) << out;
  EXPECT_NE(out.find("not created yet"), std::string::npos) << out;
}

}  // namespace
}  // namespace roravuze::tool::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TOOL WORKDIR\n", argv[0]);
    return 2;
  }
  roravuze::tool::test::toolPath = argv[1];
  roravuze::tool::test::workDir = argv[2];
  return RUN_ALL_TESTS();
}
