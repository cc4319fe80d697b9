// The program run in a pseudo-terminal that the test reads and answers, as a terminal would.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vgaspin_terminal_test {

// A terminal's answers to queries, sent when the program asks for the device attributes.
struct TFakeTerminal {
  std::string sReplies;  // what comes back for the whole batch of queries
};

class PtyRun {
 public:
  // Starts the program in dir, in a cols x rows terminal of the given pixel size, with only
  // the given variables besides PATH, HOME and TERM.
  PtyRun(const std::filesystem::path& dir, const std::map<std::string, std::string>& env, int cols, int rows,
         int pixelWidth, int pixelHeight, TFakeTerminal terminal = {})
      : terminal_(std::move(terminal)) {
    winsize size{};
    size.ws_col = uint16_t(cols), size.ws_row = uint16_t(rows);
    size.ws_xpixel = uint16_t(pixelWidth), size.ws_ypixel = uint16_t(pixelHeight);
    std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "HOME=/tmp"};
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    // The modes are read before the program starts: read after, under load, they can already be
    // the program's raw modes, and then its restore would look like a fault.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &initial_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(127);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // the crash test leaves no core file behind
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> envp;
      for (std::string& var : vars) envp.push_back(var.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(VGASPIN_BINARY), nullptr};
      execve(VGASPIN_BINARY, argv, envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyRun() {
    if (pid_ > 0 && status_ == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // Reads what the program writes for up to ms, answering the queries once; stops early when
  // `until` appears after position `from`. True when it appeared.
  bool Read(int ms, const std::string& until = {}, size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (!until.empty() && output_.find(until, from) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, int(left.count())) <= 0) continue;
      char bytes[65536];
      const ssize_t n = read(master_, bytes, sizeof bytes);
      if (n <= 0) {
        if (Exited(0)) return !until.empty() && output_.find(until, from) != std::string::npos;
        continue;
      }
      output_.append(bytes, size_t(n));
      if (!answered_ && output_.find("\x1b[c") != std::string::npos) {
        answered_ = true;
        Type(terminal_.sReplies);
      }
    }
  }
  void Type(const std::string& bytes) {
    if (!bytes.empty()) (void)!write(master_, bytes.data(), bytes.size());
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The terminal takes a new size, as a window resized does: the kernel tells the program.
  void Resize(int cols, int rows, int pixelWidth, int pixelHeight) {
    winsize size{};
    size.ws_col = uint16_t(cols), size.ws_row = uint16_t(rows);
    size.ws_xpixel = uint16_t(pixelWidth), size.ws_ypixel = uint16_t(pixelHeight);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Reads until nothing came for quietMs, for up to ms; true when it went quiet.
  bool ReadUntilQuiet(int quietMs, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      const size_t before = output_.size();
      Read(quietMs);
      if (output_.size() == before) return true;
    }
    return false;
  }
  // Waits up to ms for the end, reading all the while. The wait status, or -1.
  int Wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Exited(0) && std::chrono::steady_clock::now() < end) Read(50);
    if (status_ != -1) Read(100);  // what was still in the pty
    return status_;
  }
  // Waits up to ms for the end without reading a byte: a terminal that stopped reading.
  int WaitWithoutReading(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Exited(0) && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 10);
    return status_;
  }
  const std::string& Output() const { return output_; }
  // The terminal's modes now, and as they were before the program started.
  termios Modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  const termios& InitialModes() const { return initial_; }

 private:
  bool Exited(int) {
    if (status_ != -1) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_ != -1;
  }

  TFakeTerminal terminal_;
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  termios initial_{};
  std::string output_;
  bool answered_ = false;
  int status_ = -1;
};

}  // namespace vgaspin_terminal_test
