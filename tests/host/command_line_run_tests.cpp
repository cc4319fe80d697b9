// The command line through the real program: the folder, --demo, and options over variables.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/program.h"

namespace {

using vgaspin_test::RunProgram;
using vgaspin_test::ScratchDir;

// Starts the built program in scratch folders and judges it from outside: by exit status, by its
// two output streams and by the files it leaves. RunProgram serves where collected output is
// enough; the tests that need a full device or a signal go through a shell. Runs meant to end by
// themselves are given a scripted Esc, and EndedNormally then reads the trace. A proper end is one
// whose last event is exit with status 0, so an empty or cut-off trace counts as a failure.
bool EndedNormally(const std::filesystem::path& trace) {
  const auto events = vgaspin_test::ReadTrace(trace);
  return !events.empty() && events.back().ev() == "exit" && events.back().fields.at("status") == "0";
}

TEST(CommandLineRun, ReadsTheFolderItIsGivenAndWritesOutputsWhereItWasStarted) {
  // The assets go into one folder and the run starts in the other, so mixing the two up shows.
  ScratchDir data, here;
  data.CopyAssets();
  const auto run = RunProgram(here.path(), {{"VGASPIN_DISPLAY", "headless"}},
                              {"--keys=3000:Esc", "--trace=trace.jsonl", data.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndedNormally(here / "trace.jsonl"));
  // A relative --trace belongs to the starting folder, even though another folder is named for
  // reading.
  EXPECT_FALSE(std::filesystem::exists(data / "trace.jsonl"));
}

TEST(CommandLineRun, DemoPlaysTheBundledFilesFromAnyFolder) {
  // This folder stays empty, so whatever plays must come from the bundled files.
  ScratchDir here;
  const auto run = RunProgram(here.path(), {}, {"--demo", "--display=headless", "--keys=3000:Esc",
                                                "--trace=trace.jsonl", "--capture=out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndedNormally(here / "trace.jsonl"));
  EXPECT_TRUE(std::filesystem::exists(here / "out" / "000000.png"));
}

TEST(CommandLineRun, AnOptionWinsOverItsVariable) {
  ScratchDir here;
  // The variable alone would refuse the run (an unknown display); the option overrides it.
  const auto run = RunProgram(here.path(), {{"VGASPIN_DISPLAY", "nowhere"}, {"VGASPIN_KEYS", "bad"}},
                              {"--demo", "--display=headless", "--keys=100:Esc"});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(CommandLineRun, AnswersHelpAndVersionAndRefusesWhatItCannotUse) {
  ScratchDir here;
  const auto help = RunProgram(here.path(), {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: vgaspin"), std::string::npos);
  const auto version = RunProgram(here.path(), {}, {"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 can match only at the very start, so 0 means the answer begins with the
  // program's name.
  EXPECT_EQ(version.out.rfind("vgaspin ", 0), 0u) << version.out;
  const auto unknown = RunProgram(here.path(), {}, {"--frobnicate"});
  // Status 2 stands for a command line that cannot be used; a missing object file, found later,
  // ends with 1.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("'--frobnicate'"), std::string::npos) << unknown.err;
  const auto twoFolders = RunProgram(here.path(), {}, {"a", "b"});
  EXPECT_EQ(twoFolders.status, 2);
  const auto noFolder = RunProgram(here.path(), {{"VGASPIN_DISPLAY", "headless"}}, {"no-such-folder"});
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_NE(noFolder.err.find("'no-such-folder'"), std::string::npos) << noFolder.err;
}

// An answer that cannot be written is a failure that says why, as any output's.
TEST(CommandLineRun, AnAnswerThatCannotBeWrittenSaysWhy) {
  ScratchDir here;
  for (const char* option : {"--help", "--version"}) {
    const std::string err = (here / "err.txt").string();
    // Writes to /dev/full fail with "no space left", which stands in for a full disk. system()
    // returns a wait status, not the exit code, hence WIFEXITED before WEXITSTATUS.
    const int raw = std::system(("'" VGASPIN_BINARY "' " + std::string(option) + " >/dev/full 2>'" + err + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << option;
    EXPECT_EQ(WEXITSTATUS(raw), 1) << option;
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "vgaspin: standard output: No space left on device\n") << option;
  }
}

TEST(CommandLineRun, AMissingObjectFileSaysWhereItLookedAndTheWaysOut) {
  ScratchDir here;
  const auto run = RunProgram(here.path(), {{"VGASPIN_DISPLAY", "headless"}}, {});
  EXPECT_EQ(run.status, 1);
  // The program's own error goes to standard output, the advice on folders to standard error.
  EXPECT_NE(run.out.find("error (1) - cannot open resourse file: 'object.res'"), std::string::npos);
  EXPECT_NE(run.err.find(here.path().string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vgaspin FOLDER"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vgaspin --demo"), std::string::npos) << run.err;
}

TEST(CommandLineRun, AHeadlessRunWithoutKeysSaysItRunsToItsTimeout) {
  ScratchDir here;
  // Without keys and without a timeout of its own it would spin for 600 virtual seconds: read
  // what it says at the start, then end it.
  const std::string command = "cd '" + here.path().string() + "' && echo $$ && exec env -u VGASPIN_KEYS "
                              "-u VGASPIN_TIMEOUT '" VGASPIN_BINARY "' --demo --display=headless 2>&1 "
                              ">/dev/null </dev/null";
  // echo $$ prints the shell's process id and exec keeps that id for the program, so the first
  // line read names the process to end. The order of redirections matters: 2>&1 first ties errors
  // to the pipe, then only standard output is dropped.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char pid[32] = {}, line[512] = {};
  ASSERT_NE(std::fgets(pid, sizeof pid, pipe), nullptr);
  const bool said = std::fgets(line, sizeof line, pipe) != nullptr;
  // The signal must come before pclose, which waits for the process to finish.
  kill(std::atoi(pid), SIGTERM);
  pclose(pipe);
  // Checked only now, because an early return would have left the process running and the pipe
  // open.
  ASSERT_TRUE(said);
  EXPECT_NE(std::string(line).find("until its timeout"), std::string::npos) << line;
  EXPECT_NE(std::string(line).find("--keys=5000:Esc"), std::string::npos) << line;

  const auto own = RunProgram(here.path(), {}, {"--demo", "--display=headless", "--timeout=200"});
  // 124 is the status of a run that its timeout ended.
  EXPECT_EQ(own.status, 124);
  EXPECT_EQ(own.err.find("until its timeout"), std::string::npos) << "a timeout of its own: " << own.err;
}

}  // namespace
