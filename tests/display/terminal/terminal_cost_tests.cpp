// What the terminal display costs while the object spins: the processor time of the whole
// process in an 80 x 24 tmux pane.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "../../support/program.h"
#include "tmux.h"

using namespace vgaspin_test;
using namespace vgaspin_terminal_test;

namespace {

constexpr double kSpinningAt = 6.5;  // seconds: the opening sequence has played

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST(TerminalCost, BlocksSpinAtAtMostATenthOfOneCore) {
  if (Sanitized()) GTEST_SKIP() << "a sanitizer build's speed says nothing";
  ScratchDir dir;
  dir.CopyAssets();
  TmuxSession tmux(dir.path(), {{"VGASPIN_DISPLAY", "terminal"}}, 80, 24);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The pane runs a shell, and the program under it.
  const std::string shell = tmux.Format("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  std::string pid;
  children >> pid;
  ASSERT_FALSE(pid.empty()) << "no program under the pane's shell " << shell;
  std::this_thread::sleep_for(std::chrono::milliseconds(int(kSpinningAt * 1000) - 500));
  const long before = vgaspin_test::ProcessCpuTicks(pid);
  const auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long after = vgaspin_test::ProcessCpuTicks(pid);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  const double share = double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds;
  std::cout << "blocks, 80x24 in tmux: " << share * 100 << "% of one core\n";
  EXPECT_LE(share, 0.10) << "the spinning object takes " << share * 100 << "% of one core";
  tmux.SendKeys("Escape");
}

}  // namespace
