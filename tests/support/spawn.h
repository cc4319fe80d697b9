// Starting the built program as a process of its own, to send it signals or hand it a closed
// pipe, and waiting for its end with a limit.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace vgaspin_test {

// Starts the program in `dir` with the given VGASPIN_* settings (others and the desktop's
// cleared), standard input from /dev/null, standard error into stderr.txt, standard output into
// stdout.txt or onto `stdoutFd`. Every signal has its default action in the program.
inline pid_t StartProgram(const std::filesystem::path& dir, const std::map<std::string, std::string>& env,
                          int stdoutFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "VGASPIN_DISPLAY", "VGASPIN_KEYS", "VGASPIN_TIMEOUT",
                           "VGASPIN_CAPTURE", "VGASPIN_TRACE", "VGASPIN_SCALE"}) {
    unsetenv(name);
  }
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  const int in = open("/dev/null", O_RDONLY);
  const int out = stdoutFd >= 0 ? stdoutFd : open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // An ignored signal stays ignored across exec: start from the defaults, as from a shell.
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execl(VGASPIN_BINARY, VGASPIN_BINARY, static_cast<char*>(nullptr));
  _exit(127);
}

struct TEnd {
  bool bExited = false;  // by exit, with status
  int status = -1;
  int signal = 0;        // or killed by this signal
  bool bTimedOut = false;
};

// Waits up to `limit` for the program's end; a program still running then is killed.
inline TEnd WaitProgram(pid_t pid, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  TEnd end;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return end;
    if (std::chrono::steady_clock::now() > deadline) {
      end.bTimedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(raw)) {
    end.bExited = true;
    end.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    end.signal = WTERMSIG(raw);
  }
  return end;
}

// Waits until `ready` holds, for at most `limit`.
template <typename F>
bool WaitFor(F ready, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vgaspin_test
