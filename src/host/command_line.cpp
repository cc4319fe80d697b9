// The command line: options as the environment variables they stand for, and the data folder.
#include "host/command_line.h"

#include <getopt.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/platform.h"

#ifndef VGASPIN_VERSION
#define VGASPIN_VERSION "unknown"
#endif
#ifndef VGASPIN_DATA_FROM_BIN
#define VGASPIN_DATA_FROM_BIN "../share/vgaspin"
#endif

namespace {

// An option that stands for an environment variable, with what its value looks like.
struct TSettingOption {
  const char* szName;
  const char* szVariable;
  const char* szValue;
  const char* szHelp;
};

constexpr TSettingOption kSettingOptions[] = {
    {"display", "VGASPIN_DISPLAY", "window|terminal|headless", "where the screen goes"},
    {"scale", "VGASPIN_SCALE", "fit|integer", "the window's scaling"},
    {"look", "VGASPIN_LOOK", "sharp|crt", "the window's look: exact pixels or a CRT"},
    {"terminal", "VGASPIN_TERMINAL", "sixel|kitty|blocks", "how the terminal display draws"},
    {"keys", "VGASPIN_KEYS", "MS:KEY,...", "keys by time, e.g. 5000:Esc"},
    {"timeout", "VGASPIN_TIMEOUT", "MS", "headless: stop after MS virtual milliseconds"},
    {"capture", "VGASPIN_CAPTURE", "DIR", "every changed picture as DIR/NNNNNN.png"},
    {"trace", "VGASPIN_TRACE", "FILE", "the run as JSON Lines"},
    {"record", "VGASPIN_RECORD", "FILE", "record the run as .gif, .mp4 or .mkv"},
    {"record-scale", "VGASPIN_RECORD_SCALE", "WxH|native", "the recording's size"},
    {"record-quality", "VGASPIN_RECORD_QUALITY", "CRF", "MP4: x264's rate factor, 0-51"},
    {"record-look", "VGASPIN_RECORD_LOOK", "sharp|crt", "MP4: the recording's look"},
};
constexpr int kSettingCount = int(sizeof kSettingOptions / sizeof kSettingOptions[0]);

enum : int { kOptionHelp = 'h', kOptionVersion = 1000, kOptionDemo, kOptionInspect, kOptionFirstSetting };

// The variables whose values are paths of outputs: they stay where the user meant them.
bool IsOutputPath(const std::string& variable) {
  return variable == "VGASPIN_CAPTURE" || variable == "VGASPIN_TRACE" || variable == "VGASPIN_RECORD";
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, TCommandLine* pLine, std::string* pError) {
  *pLine = TCommandLine{};
  std::vector<option> options;
  options.push_back({"help", no_argument, nullptr, kOptionHelp});
  options.push_back({"version", no_argument, nullptr, kOptionVersion});
  options.push_back({"demo", no_argument, nullptr, kOptionDemo});
  options.push_back({"inspect", no_argument, nullptr, kOptionInspect});
  for (int i = 0; i < kSettingCount; ++i) {
    options.push_back({kSettingOptions[i].szName, required_argument, nullptr, kOptionFirstSetting + i});
  }
  options.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // a fresh scan, also when called more than once (the tests)
  opterr = 0;  // the messages are ours
  for (;;) {
    const int code = getopt_long(argc, argv, "+h", options.data(), nullptr);
    if (code == -1) break;
    if (code == kOptionHelp) {
      pLine->bHelp = true;
    } else if (code == kOptionVersion) {
      pLine->bVersion = true;
    } else if (code == kOptionDemo) {
      pLine->bDemo = true;
    } else if (code == kOptionInspect) {
      pLine->vSettings.emplace_back("VGASPIN_INSPECT", "1");
    } else if (code >= kOptionFirstSetting && code < kOptionFirstSetting + kSettingCount) {
      // An empty variable counts as unset; an empty option (--record=$UNSET) is a mistake.
      if (*optarg == '\0') {
        *pError = std::string("option '--") + kSettingOptions[code - kOptionFirstSetting].szName +
                  "' needs a value (see vgaspin --help)";
        return false;
      }
      pLine->vSettings.emplace_back(kSettingOptions[code - kOptionFirstSetting].szVariable, optarg);
    } else {
      // getopt_long leaves in optopt the letter of an unknown short option (also within -xyz,
      // where argv[optind - 1] need not be its word), the code of a long option given a value
      // it takes none of or missing the one it needs, and 0 for an unknown long option.
      const bool bShort = optopt != 0 && optopt != kOptionHelp && optopt < kOptionVersion;
      std::string what = optind > 0 && optind <= argc ? argv[optind - 1] : "?";
      what = bShort ? std::string("-") + char(optopt) : what.substr(0, what.find('='));
      if (optopt >= kOptionFirstSetting) {
        *pError = "option '" + what + "' needs a value (see vgaspin --help)";
      } else if (optopt != 0 && !bShort) {
        *pError = "option '" + what + "' takes no value (see vgaspin --help)";
      } else {
        *pError = "unknown option '" + what + "' (see vgaspin --help)";
      }
      return false;
    }
  }
  for (int i = optind; i < argc; ++i) {
    if (!pLine->sFolder.empty()) {
      *pError = "a second folder '" + std::string(argv[i]) + "' after '" + pLine->sFolder +
                "': give one (see vgaspin --help)";
      return false;
    }
    pLine->sFolder = argv[i];
  }
  if (pLine->bDemo && !pLine->sFolder.empty()) {
    *pError = "--demo plays the bundled files: give no folder '" + pLine->sFolder + "' with it";
    return false;
  }
  return true;
}

std::string UsageText() {
  std::string text =
      "Usage: vgaspin [OPTIONS] [FOLDER]\n"
      "A DOS-era real-time 3D demonstration on a modelled VGA: spins the mesh of FOLDER/object.res\n"
      "between the pictures intro.res and exit.res. FOLDER is the current folder by default.\n"
      "Escape ends it.\n\n"
      "Options (each the same as the environment variable beside it; the option wins):\n"
      "  --demo                              play the bundled demonstration\n"
      "  --inspect                           open the window's inspector (VGASPIN_INSPECT=1)\n";
  for (const TSettingOption& setting : kSettingOptions) {
    char line[160];
    const std::string option = std::string("--") + setting.szName + "=" + setting.szValue;
    std::snprintf(line, sizeof line, "  %-35s %s (%s)\n", option.c_str(), setting.szHelp,
                  setting.szVariable);
    text += line;
  }
  text +=
      "  -h, --help                          this text\n"
      "      --version                       the version\n\n"
      "Exit status: 0 normal end, 1 a data file that cannot be used, 2 a setting, option or\n"
      "display that cannot be used, 74 an output that could not be written, 124 headless\n"
      "timeout, 129/130/143 SIGHUP/SIGINT/SIGTERM (other signals that end the run alike).\n"
      "See vgaspin(1).\n";
  return text;
}

std::string InstalledDataFolder() {
  auto holdsData = [](const std::string& folder) {
    struct stat info;
    return stat((folder + "/object.res").c_str(), &info) == 0 && S_ISREG(info.st_mode);
  };
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) {
    exe[length] = '\0';
    std::string folder(exe);
    folder = folder.substr(0, folder.rfind('/'));
    // The same path from the program's folder to the data folder as at install time, so a
    // moved prefix still finds its data.
    const std::string installed = folder + "/" VGASPIN_DATA_FROM_BIN;
    if (holdsData(installed)) return installed;
  }
#ifdef VGASPIN_SOURCE_ASSETS
  if (holdsData(VGASPIN_SOURCE_ASSETS)) return VGASPIN_SOURCE_ASSETS;  // a build tree, not installed
#endif
  return {};
}

// The settings the last command line gave: the variable, its option, the value as typed and
// as it went into the environment.
struct TGivenSetting {
  std::string sVariable, sOption, sTyped, sSet;
};
static std::vector<TGivenSetting> gGivenSettings;

std::string AsGiven(const std::string& message) {
  for (const TGivenSetting& given : gGivenSettings) {
    const std::string quoted = given.sVariable + "='" + given.sSet + "'";
    if (message.rfind(quoted, 0) == 0) {
      return given.sOption + "='" + given.sTyped + "'" + message.substr(quoted.size());
    }
    const std::string colon = given.sVariable + ":";
    if (message.rfind(colon, 0) == 0) return given.sOption + message.substr(given.sVariable.size());
  }
  return message;
}

// An output path given relative to where vgaspin was started stays relative to it.
static std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// The status of --help and --version: their answer written whole, or said why not.
static int AnswerWritten() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitNormal;
  std::fprintf(stderr, "vgaspin: standard output: %s\n", std::strerror(errno ? errno : EIO));
  return kExitFailure;
}

void ApplyCommandLine(int argc, char** argv) {
  TCommandLine line;
  std::string error;
  if (!ParseCommandLine(argc, argv, &line, &error)) {
    std::fprintf(stderr, "vgaspin: %s\n", error.c_str());
    std::exit(kExitBadSetting);
  }
  if (line.bHelp) {
    std::fputs(UsageText().c_str(), stdout);
    std::exit(AnswerWritten());
  }
  if (line.bVersion) {
    std::printf("vgaspin %s\n", VGASPIN_VERSION);
    std::exit(AnswerWritten());
  }
  gGivenSettings.clear();
  for (const auto& [variable, value] : line.vSettings) {
    const std::string set = IsOutputPath(variable) ? Absolute(value) : value;
    setenv(variable.c_str(), set.c_str(), 1);
    std::string option;
    for (const TSettingOption& setting : kSettingOptions) {
      if (variable == setting.szVariable) option = std::string("--") + setting.szName;
    }
    // clang before 16 (emscripten's) captures no structured binding in a lambda.
    const std::string& name = variable;
    std::erase_if(gGivenSettings, [&](const TGivenSetting& given) { return given.sVariable == name; });
    gGivenSettings.push_back({variable, option, value, set});
  }
  std::string folder = line.sFolder;
  if (line.bDemo) {
    folder = InstalledDataFolder();
    if (folder.empty()) {
      std::fprintf(stderr, "vgaspin: --demo: the bundled files are not installed beside this program\n");
      std::exit(kExitFailure);
    }
  }
  if (!folder.empty()) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "vgaspin: '%s' is no folder (give the folder that holds object.res, "
                   "intro.res and exit.res)\n", folder.c_str());
      std::exit(kExitBadSetting);
    }
  }
  SetDosCurrentFolder(folder);
}
