// The command line: read on the host side before the demonstration starts.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TCommandLine {
  bool bHelp = false;
  bool bVersion = false;
  bool bDemo = false;     // read the data files from the installed data folder
  std::string sFolder;    // where the data files are read; empty: the current folder
  // Each option given, as the environment variable it stands for and its value, in order.
  std::vector<std::pair<std::string, std::string>> vSettings;
};

// Reads argv into *pLine. False with a one-line message in *pError (naming the option or the
// extra folder, and --help) when the command line cannot be used.
bool ParseCommandLine(int argc, char** argv, TCommandLine* pLine, std::string* pError);

// The usage text of --help.
std::string UsageText();

// The folder of the installed demonstration, found from the executable's own location, or
// from the source tree in a build that is not installed; empty when there is none.
std::string InstalledDataFolder();

// A message about a setting in the words the user gave it: where it begins with a variable
// that an option set ("VGASPIN_DISPLAY='x' ..." or "VGASPIN_TRACE: ..."), the option and the
// value as typed take its place ("--display='x' ...").
std::string AsGiven(const std::string& message);

// Reads the command line and applies it: --help and --version answer and exit with 0; a bad
// command line says why and exits with 2; each option becomes its environment variable (the
// option wins); the folder becomes where the data files are read.
void ApplyCommandLine(int argc, char** argv);
