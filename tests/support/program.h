// Running the built program in a scratch folder, and reading its trace, for end-to-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vgaspin_test {

// A fresh folder under the operating system's temporary folder, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vgaspin-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  void CopyAsset(const std::string& name) const {
    std::filesystem::copy_file(std::filesystem::path(VGASPIN_SOURCE_DIR) / "assets" / name, path_ / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void CopyAssets() const {
    for (const char* name : {"object.res", "intro.res", "exit.res"}) CopyAsset(name);
  }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the shell command `command` in `dir`, standard input from /dev/null, its standard output
// and error into the files `outName` and `errName` there, and reads them back.
inline RunResult RunInFolder(const std::filesystem::path& dir, const std::string& command,
                             const char* outName, const char* errName) {
  const std::string line = "cd '" + dir.string() + "' && " + command + " </dev/null >" + outName +
                           " 2>" + errName;
  RunResult result;
  const int raw = std::system(line.c_str());
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  auto slurp = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  result.out = slurp(outName);
  result.err = slurp(errName);
  return result;
}

// Runs the program in `dir` with the given VGASPIN_* settings (others cleared), standard input
// from /dev/null.
// Arguments are passed as they are, each quoted.
inline RunResult RunProgram(const std::filesystem::path& dir, const std::map<std::string, std::string>& env,
                            const std::vector<std::string>& args = {}) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u VGASPIN_DISPLAY"
                        " -u VGASPIN_KEYS -u VGASPIN_TIMEOUT -u VGASPIN_CAPTURE -u VGASPIN_TRACE -u VGASPIN_TERMINAL"
                        " -u VGASPIN_RECORD -u VGASPIN_RECORD_SCALE -u VGASPIN_RECORD_QUALITY";
  for (const auto& [name, value] : env) command += " '" + name + "=" + value + "'";
  command += " '" VGASPIN_BINARY "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return RunInFolder(dir, command, "stdout.txt", "stderr.txt");
}

// The processor time, user and system, that process `pid` has used so far, in clock ticks
// (sysconf(_SC_CLK_TCK) a second); -1 when it is gone.
inline long ProcessCpuTicks(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return -1;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // user and system time
  }
  return ticks;
}

// One trace event: its raw line and its fields, numbers and strings alike kept as text.
struct TraceEvent {
  std::string line;
  std::map<std::string, std::string> fields;
  const std::string& ev() const { return fields.at("ev"); }
  double Number(const std::string& name) const { return std::stod(fields.at(name)); }
};

// Reads the flat JSON objects the trace is made of (no nesting, strings with simple escapes).
inline std::vector<TraceEvent> ReadTrace(const std::filesystem::path& file) {
  std::vector<TraceEvent> events;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    TraceEvent event;
    event.line = line;
    size_t at = 1;
    while (at < line.size() && line[at] == '"') {
      const size_t keyEnd = line.find('"', at + 1);
      const std::string key = line.substr(at + 1, keyEnd - at - 1);
      at = keyEnd + 2;  // past the closing quote and the colon
      std::string value;
      if (line[at] == '"') {
        for (++at; line[at] != '"'; ++at) {
          if (line[at] == '\\') {
            ++at;
            value += line[at] == 'n' ? '\n' : line[at];
          } else {
            value += line[at];
          }
        }
        ++at;
      } else {
        const size_t end = line.find_first_of(",}", at);
        value = line.substr(at, end - at);
        at = end;
      }
      event.fields[key] = value;
      if (line[at] == ',') ++at;
    }
    events.push_back(event);
  }
  return events;
}

// The 256 r, g, b levels of a show event's "dac".
inline std::vector<int> DacLevels(const TraceEvent& show) {
  const std::string& hex = show.fields.at("dac");
  std::vector<int> levels;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) levels.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return levels;
}

}  // namespace vgaspin_test
