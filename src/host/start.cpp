// The machine's start and reset for the program, the display in use, and every way out.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <string>

#include "host/backend.h"
#include "host/command_line.h"
#include "host/inspect/inspect.h"
#include "host/internal.h"
#include "platform/platform.h"

static const TDisplayBackend* gpDisplay = &gHeadlessDisplay;

const TDisplayBackend& ActiveDisplay() { return *gpDisplay; }
void SelectDisplay(const TDisplayBackend& display) { gpDisplay = &display; }

// The display in use as a consumer of the pictures: it shows them. It closes at the end of the
// run, after every output (see Exit).
static bool ShowOnDisplay(uint64_t, int64_t, const TShownPicture& picture) {
  if (ActiveDisplay().Show) ActiveDisplay().Show(picture);
  return true;
}
static bool CloseDisplay() { return true; }
static const TPictureConsumer kDisplayConsumer = {"display", ShowOnDisplay, CloseDisplay};

static void Delay(uint32_t milliseconds) {
  TraceDelay(milliseconds);
  if (gbKeepEvents) RecordEvent(EEvent::Delay, NowNs(), int32_t(milliseconds));
  AdvanceTo(NowNs() + int64_t(milliseconds) * 1000000);
}

static void KeyRead(int code) {
  TraceKey(code);
  if (gbKeepEvents) RecordEvent(EEvent::Key, NowNs(), code);
}

static void Wrote(const char* text) {
  TraceOut(text);
  EndIfSignalled();  // a write to a console that blocks returns early for a signal
}

// A mode set starts the display on a new frame; text mode sends the display aside.
static void ModeSet(uint8_t mode) {
  RestartFrame();
  TraceMode(mode);
  if (mode != kBiosModeMCGA && ActiveDisplay().EnterTextMode) ActiveDisplay().EnterTextMode();
}

// Every way out of the run ends here: the trace says how, and every consumer finishes. The
// outputs are finished first and the display closed last, so that a terminal that stops reading
// (whose restore is tried for a bounded time) cannot cost the trace or the recording.
[[noreturn]] static void Exit(int status) {
  const bool finished = FinishConsumers();
  // An output that could not be written is no success; any other end keeps its own status.
  if (status == kExitNormal && (!finished || AnyOutputFailed())) status = kExitOutputFailed;
  TraceExit(status);
  if (!CloseTrace() && status == kExitNormal) status = kExitOutputFailed;
  if (ActiveDisplay().Close) ActiveDisplay().Close();
  if (status == kExitNormal && AnyOutputFailed()) status = kExitOutputFailed;  // the terminal's own
  std::exit(status);
}

// The system's resources running out where no output catches it (an allocation, a thread) end
// the run as any other end does: the outputs finished, the terminal given back. Any other escaped
// exception aborts, as by default.
[[noreturn]] static void OnTerminate() {
  static bool bOnce = false;
  std::string what;
  try {
    if (std::current_exception()) std::rethrow_exception(std::current_exception());
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::system_error& e) {
    what = "out of the system's resources: " + e.code().message();
  } catch (...) {
  }
  if (!what.empty() && !bOnce) {
    bOnce = true;
    std::fprintf(stderr, "vgaspin: %s\n", what.c_str());
    ExitProgram(kExitOutputFailed);  // the run, the output of them all, could not be made whole
  }
  std::abort();
}

// A data file is missing: say where vgaspin looked and the two ways to give it its files.
static void OpenFailed(const char* name, const char* folder) {
  std::string where = folder;
  if (where.empty()) {
    char cwd[4096];
    where = getcwd(cwd, sizeof cwd) ? cwd : ".";
  }
  std::fprintf(stderr, "vgaspin: no %s in %s: give the folder that holds it (vgaspin FOLDER), or play "
               "the bundled demonstration (vgaspin --demo)\n", name, where.c_str());
}

void InstallHooks() {
  gMachineHooks = {PollRetrace, AwaitRetraceBit, Delay, PollKeys, WaitForKey, KeyRead, Wrote,
                   ModeSet, Exit, LogIoEvent, OpenFailed};
}

void ResetMachine() {
  InstallHooks();
  CloseTrace();
  gnEndingSignal = 0;
  for (size_t i = 0; i < gnPictureOutputs; ++i) {
    if (gapPictureOutputs[i]->Reset) gapPictureOutputs[i]->Reset();
  }
  ResetConsumers();
  SelectDisplay(gHeadlessDisplay);
  UseDisplayClock(nullptr);
  gSettings = TSettings{};
  gSettings.tTimeoutNs = int64_t(600000) * 1000000;
  ResetVga();
  ResetKeyboard();
  ResetScriptedKeys();
  ResetClock();
}

static const TDisplayBackend& ChooseDisplay() {
  if (!gSettings.display.empty()) {
    for (size_t i = 0; i < gnDisplayChoices; ++i) {
      if (gSettings.display == gaDisplayChoices[i].pDisplay->szName) return *gaDisplayChoices[i].pDisplay;
    }
  }
  // By default the first of the table's defaults that can run here; headless runs only when
  // asked for.
  for (size_t i = 0; i < gnDisplayChoices; ++i) {
    const TDisplayChoice& choice = gaDisplayChoices[i];
    if (choice.bDefault && choice.pDisplay->Available()) return *choice.pDisplay;
  }
  BadSetting("no display to show on: no graphical display and standard output is no terminal; "
             "to run without one, set VGASPIN_DISPLAY=headless with keys "
             "(vgaspin --demo --display=headless --keys=5000:Esc)");
}

void StartMachine() {
  ResetMachine();
  InstallSignalHandlers();  // before any output opens: opening a FIFO can wait
  std::set_terminate(OnTerminate);
  ReadSettings();
  const TDisplayBackend& display = ChooseDisplay();
  std::string error;
  // What the outputs need before any of them or the display opens (the recorder's module):
  // without it the run does not start.
  for (size_t i = 0; i < gnPictureOutputs; ++i) {
    if (gapPictureOutputs[i]->Prepare && !gapPictureOutputs[i]->Prepare(&error)) BadSetting(error);
  }
  if (!gSettings.trace.empty() && !OpenTrace(gSettings.trace, &error)) BadSetting("VGASPIN_TRACE: " + error);
  for (size_t i = 0; i < gnPictureOutputs; ++i) {
    if (gapPictureOutputs[i]->Open && !gapPictureOutputs[i]->Open(&error)) BadSetting(error);
  }
  const char* openError = nullptr;
  if (!display.Open(&openError)) {
    BadSetting(std::string("the ") + display.szName + " display cannot open: " +
               (openError ? openError : "unknown error") + " (VGASPIN_DISPLAY chooses another)");
  }
  SelectDisplay(display);
  if (display.Show || display.Close) AttachConsumer(kDisplayConsumer);
  // After the display: the picture is on the screen before it is copied for a recording.
  for (size_t i = 0; i < gnPictureOutputs; ++i) {
    if (gapPictureOutputs[i]->Start) gapPictureOutputs[i]->Start();
  }
  // A headless run without keys spins until its timeout: say so, and how to end it.
  if (&display == &gHeadlessDisplay && gSettings.vKeys.empty() && !gSettings.bTimeoutGiven) {
    std::fprintf(stderr, "vgaspin: headless with no keys: this run spins until its timeout, %lld s of "
                 "virtual time; give it keys to end it, e.g. --keys=5000:Esc (VGASPIN_KEYS)\n",
                 static_cast<long long>(gSettings.tTimeoutNs / 1000000000));
  }
  ResetClock();  // time starts now
}

void StartMachine(int argc, char** argv) {
  ApplyCommandLine(argc, argv);
  StartMachine();
}
