// SPDX-License-Identifier: MIT
// The subcommands of the roravuze tool. Each takes its argument vector with
// argv[0] naming it ("roravuze run") and returns the exit code.
#pragma once

namespace roravuze::tool {

int runCommand(int argc, char** argv);
int translateCommand(int argc, char** argv);
int identifyCommand(int argc, char** argv);
int matrixCommand(int argc, char** argv);
int howToTypeCommand(int argc, char** argv);
int statusCommand(int argc, char** argv);
int listCommand(int argc, char** argv);

}  // namespace roravuze::tool
