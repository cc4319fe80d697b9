// The command line: each option and its variable, the folder, and what is refused.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks in-process how arguments become settings and how refusals are worded. Parse hands a list
// of words to ParseCommandLine and keeps its verdict, the parsed line and the error text together;
// options come back as pairs of variable and value, in the order given. ApplyCommandLine goes
// further and puts them in the environment, and AsGiven relies on the latest applied line to turn
// variable names in a message back into what was typed. That state outlasts a call, so the test
// that uses it clears it again.
struct TParse {
  bool bOk;
  TCommandLine line;
  std::string sError;
};

// Builds the argument array main would receive: a program name first, then a closing null that the
// count leaves out. The name is inserted before any pointer is taken, because inserting moves the
// strings. The pointers reach into this function's own copy and end with it.
TParse Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vgaspin");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  TParse result;
  result.bOk = ParseCommandLine(int(args.size()), argv.data(), &result.line, &result.sError);
  return result;
}

// The option is kept without its dashes, since the tests add them and the suite builds test names
// from it.
struct TOptionCase {
  const char* szOption;
  const char* szVariable;
  const char* szValue;
};

class CommandLineOption : public testing::TestWithParam<TOptionCase> {};

TEST_P(CommandLineOption, SetsItsVariable) {
  const TOptionCase& c = GetParam();
  const TParse parse = Parse({std::string("--") + c.szOption + "=" + c.szValue});
  ASSERT_TRUE(parse.bOk) << parse.sError;
  // Fatal, because the next lines read element 0.
  ASSERT_EQ(parse.line.vSettings.size(), 1u);
  EXPECT_EQ(parse.line.vSettings[0].first, c.szVariable);
  EXPECT_EQ(parse.line.vSettings[0].second, c.szValue);
  // The same option as two words.
  const TParse split = Parse({std::string("--") + c.szOption, c.szValue});
  ASSERT_TRUE(split.bOk) << split.sError;
  EXPECT_EQ(split.line.vSettings, parse.line.vSettings);
  // The second word was used up as the value and must not count as the folder as well.
  EXPECT_TRUE(split.line.sFolder.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryOption, CommandLineOption,
    testing::Values(TOptionCase{"display", "VGASPIN_DISPLAY", "headless"},
                    TOptionCase{"scale", "VGASPIN_SCALE", "integer"},
                    TOptionCase{"look", "VGASPIN_LOOK", "crt"},
                    TOptionCase{"terminal", "VGASPIN_TERMINAL", "blocks"},
                    TOptionCase{"keys", "VGASPIN_KEYS", "5000:Esc,5200:a"},
                    TOptionCase{"timeout", "VGASPIN_TIMEOUT", "9000"},
                    TOptionCase{"capture", "VGASPIN_CAPTURE", "out"},
                    TOptionCase{"trace", "VGASPIN_TRACE", "t.jsonl"},
                    TOptionCase{"record", "VGASPIN_RECORD", "run.gif"},
                    TOptionCase{"record-scale", "VGASPIN_RECORD_SCALE", "native"},
                    TOptionCase{"record-quality", "VGASPIN_RECORD_QUALITY", "28"},
                    TOptionCase{"record-look", "VGASPIN_RECORD_LOOK", "crt"}),
    [](const testing::TestParamInfo<TOptionCase>& info) {
      std::string name = info.param.szOption;
      // Test names may not contain a dash, so record-scale becomes record_scale.
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

TEST(CommandLine, FolderFlagsAndTheLastOptionOfAKindWins) {
  const TParse parse = Parse({"--display=window", "--demo", "--display=headless"});
  ASSERT_TRUE(parse.bOk) << parse.sError;
  EXPECT_TRUE(parse.line.bDemo);
  // Repeated options are both kept, in order, and the later one wins when they are applied. --demo
  // is a flag of the line and adds no pair, so three words give two settings.
  ASSERT_EQ(parse.line.vSettings.size(), 2u);
  EXPECT_EQ(parse.line.vSettings.back().second, "headless");  // applied last, so it wins

  const TParse folder = Parse({"--keys=1:Esc", "my folder"});
  ASSERT_TRUE(folder.bOk) << folder.sError;
  EXPECT_EQ(folder.line.sFolder, "my folder");

  // After --, a name that looks like an option is a folder.
  const TParse dashed = Parse({"--", "--odd"});
  ASSERT_TRUE(dashed.bOk) << dashed.sError;
  EXPECT_EQ(dashed.line.sFolder, "--odd");

  // Unlike --demo, this flag travels as a setting, with the value 1.
  const TParse inspect = Parse({"--inspect"});
  ASSERT_TRUE(inspect.bOk) << inspect.sError;
  ASSERT_EQ(inspect.line.vSettings.size(), 1u);
  EXPECT_EQ(inspect.line.vSettings[0], (std::pair<std::string, std::string>("VGASPIN_INSPECT", "1")));

  EXPECT_TRUE(Parse({"--help"}).line.bHelp);
  EXPECT_TRUE(Parse({"-h"}).line.bHelp);
  EXPECT_TRUE(Parse({"--version"}).line.bVersion);
}

TEST(CommandLine, RefusesWhatItCannotUseAndNamesIt) {
  // Each row pairs a command line with a phrase its refusal must contain.
  const struct {
    std::vector<std::string> vArgs;
    const char* szNamed;
  } kCases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},  // the letter, not the word it is in
      {{"--demo", "-xh"}, "unknown option '-x'"},
      {{"--help=yes"}, "'--help' takes no value"},
      {{"--version=2"}, "'--version' takes no value"},
      {{"one", "two"}, "'two'"},
      {{"--keys"}, "'--keys' needs a value"},
      {{"--record="}, "'--record' needs a value"},  // as from --record=$UNSET
      {{"--capture", ""}, "'--capture' needs a value"},
      {{"--demo=yes"}, "'--demo' takes no value"},
      {{"--demo", "folder"}, "'folder'"},
  };
  for (const auto& c : kCases) {
    const TParse parse = Parse(c.vArgs);
    EXPECT_FALSE(parse.bOk) << c.vArgs[0];
    EXPECT_NE(parse.sError.find(c.szNamed), std::string::npos) << parse.sError;
    EXPECT_EQ(parse.sError.find('\n'), std::string::npos) << "one line: " << parse.sError;
    // Only the first word is compared, and exactly: the two rows that begin with a bare --demo
    // need not point to --help, while --demo=yes must.
    if (std::string(c.vArgs[0]) != "--demo") {
      EXPECT_NE(parse.sError.find("--help"), std::string::npos) << parse.sError;
    }
  }
}

// A refused setting that came from an option is named as the user typed it, not as the
// variable (nor the absolute path) it became.
TEST(CommandLine, RefusalsNameTheOptionAsTyped) {
  std::vector<std::string> args = {"vgaspin", "--display=nowhere", "--record=run.avi", "--trace=t.jsonl"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ApplyCommandLine(int(args.size()), argv.data());
  // Read back after applying, because the stored path depends on the folder the tests run in.
  const std::string record = std::getenv("VGASPIN_RECORD");
  EXPECT_EQ(AsGiven("VGASPIN_DISPLAY='nowhere' names no display"), "--display='nowhere' names no display");
  // Here both the name and the value have to change back; in the next message there is a name
  // alone.
  EXPECT_EQ(AsGiven("VGASPIN_RECORD='" + record + "' names no format"), "--record='run.avi' names no format");
  EXPECT_EQ(AsGiven("VGASPIN_TRACE: cannot write"), "--trace: cannot write");
  // Settings from the environment keep their variable's name.
  EXPECT_EQ(AsGiven("VGASPIN_SCALE='big' is neither"), "VGASPIN_SCALE='big' is neither");
  // Later tests in this process would otherwise inherit these settings.
  for (const char* variable : {"VGASPIN_DISPLAY", "VGASPIN_RECORD", "VGASPIN_TRACE"}) unsetenv(variable);
  char* bare[] = {args[0].data(), nullptr};
  ApplyCommandLine(1, bare);  // a command line without options: every name as it is
  EXPECT_EQ(AsGiven("VGASPIN_TRACE: cannot write"), "VGASPIN_TRACE: cannot write");
}

TEST(CommandLine, UsageNamesEveryOptionAndVariable) {
  const std::string usage = UsageText();
  // The trailing = is part of the search, so the usage must show that the option takes a value,
  // and --record-scale= cannot stand in for --record=.
  for (const char* word : {"--demo", "--display=", "--scale=", "--terminal=", "--keys=", "--timeout=",
                           "--capture=", "--trace=", "--record=", "--help", "--version",
                           "VGASPIN_DISPLAY", "VGASPIN_SCALE", "VGASPIN_TERMINAL", "VGASPIN_KEYS",
                           "VGASPIN_TIMEOUT", "VGASPIN_CAPTURE", "VGASPIN_TRACE", "VGASPIN_RECORD"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
