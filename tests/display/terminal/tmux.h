// The program run in a detached tmux session of a known size, its screen read back with the
// colours of every cell.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vgaspin_terminal_test {

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// One cell as tmux shows it: the upper and lower half's colours (0xRRGGBB, or -1 for the
// terminal's default). A space or any other character shows its background in both halves.
struct TCell {
  int64_t nUpper = -1, nLower = -1;
};

// The cells of `capture-pane -e -p`: lines of characters between SGR sequences.
inline std::vector<std::vector<TCell>> ParseCells(const std::string& text, int cols, int rows) {
  std::vector<std::vector<TCell>> cells(size_t(rows), std::vector<TCell>(size_t(cols), TCell{}));
  int64_t fg = -1, bg = -1;
  int row = 0, col = 0;
  for (size_t at = 0; at < text.size() && row < rows;) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\n') {
      ++row, col = 0, ++at;
      continue;
    }
    if (c == 0x1b && at + 1 < text.size() && text[at + 1] == '[') {
      const size_t end = text.find_first_of("m", at);
      std::vector<int> p;
      int value = 0;
      for (size_t i = at + 2; i < end; ++i) {
        if (text[i] == ';') {
          p.push_back(value), value = 0;
        } else {
          value = value * 10 + (text[i] - '0');
        }
      }
      p.push_back(value);
      for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == 0) fg = bg = -1;
        if (p[i] == 39) fg = -1;
        if (p[i] == 49) bg = -1;
        if ((p[i] == 38 || p[i] == 48) && i + 4 < p.size() && p[i + 1] == 2) {
          (p[i] == 38 ? fg : bg) = int64_t(p[i + 2]) << 16 | p[i + 3] << 8 | p[i + 4];
          i += 4;
        }
      }
      at = end + 1;
      continue;
    }
    const bool upperHalf = text.compare(at, 3, "\xE2\x96\x80") == 0;
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (col < cols) cells[size_t(row)][size_t(col)] = upperHalf ? TCell{fg, bg} : TCell{bg, bg};
    ++col, at += length;
  }
  return cells;
}

class TmuxSession {
 public:
  // moreConf: more lines of tmux's configuration.
  TmuxSession(const std::filesystem::path& dir, const std::map<std::string, std::string>& env, int cols, int rows,
              const std::string& moreConf = "") {
    static std::atomic<int> counter;
    socket_ = "vgaspin-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const std::filesystem::path conf = dir / "tmux.conf";
    std::FILE* file = std::fopen(conf.c_str(), "w");
    std::fputs("set -g status off\n", file);
    std::fputs(moreConf.c_str(), file);
    std::fclose(file);
    // The shell stays after the program, so the pane's state after the end can be read.
    std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u VGASPIN_DISPLAY"
                          " -u VGASPIN_TERMINAL -u COLORTERM";
    for (const auto& [name, value] : env) command += " '" + name + "=" + value + "'";
    command += " '" VGASPIN_BINARY "'; echo \\$? >status.txt; exec sleep 600";  // $? the pane's, not this shell's
    Tmux("-f '" + conf.string() + "' new-session -d -s main -x " + std::to_string(cols) + " -y " +
         std::to_string(rows) + " \"" + command + "\"");
  }
  ~TmuxSession() { Tmux("kill-server"); }

  std::string Tmux(const std::string& args) const {
    return Shell("env -u TMUX tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Capture() const { return Tmux("capture-pane -e -p -N -t main"); }
  std::string Format(const std::string& format) const {
    std::string out = Tmux("display -p -t main '" + format + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void SendKeys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }
  void Resize(int cols, int rows) const {
    Tmux("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }

 private:
  std::string socket_;
};

}  // namespace vgaspin_terminal_test
