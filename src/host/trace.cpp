// VGASPIN_TRACE: the run as JSON Lines, one event a line, each with its time in milliseconds.
// Every write is checked: a trace that cannot be written is said once, dropped, and the run
// goes on without it.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/internal.h"
#include "host/output_file.h"

static TOutputFile gTrace;

bool OpenTrace(const std::string& path, std::string* pError) {
  std::string reason;
  if (!OpenOutputFile(path, &gTrace, &reason)) {
    *pError = "cannot write the trace file '" + path + "': " + reason;
    return false;
  }
  return true;
}

// The first failure ends the trace: said once, nothing more written, no half trace left.
static void TraceFailed(const std::string& reason) {
  AbandonOutputFile(&gTrace);
  ReportOutputFailure(gTrace.path, reason);
  EndIfSignalled();  // waiting for room in a FIFO no one reads ends only for a signal
}

bool CloseTrace(bool bKeep) {
  if (!OutputFileOpen(gTrace)) return true;
  if (!bKeep) {
    AbandonOutputFile(&gTrace);
    return true;
  }
  std::string reason;
  if (CommitOutputFile(&gTrace, &reason)) return true;
  ReportOutputFailure(gTrace.path, reason);
  return false;
}

// Writes out what is buffered, so that the events so far are in the file (the inspector's pause).
void FlushTrace() {
  if (!TraceOn()) return;
  std::string reason;
  if (!FlushOutputFile(&gTrace, &reason)) TraceFailed(reason);
}

bool TraceOn() { return OutputFileOpen(gTrace); }

// One event: its time and kind, then `fields` (each beginning with a comma), as one line.
static void WriteEvent(const char* event, int64_t tNs, const char* fields) {
  char head[64];
  const int n = std::snprintf(head, sizeof head, "{\"t\":%.3f,\"ev\":\"%s\"", double(tNs) / 1e6, event);
  std::string reason;
  if (!WriteOutputFile(&gTrace, head, size_t(n), &reason) ||
      !WriteOutputFile(&gTrace, fields, std::char_traits<char>::length(fields), &reason) ||
      !WriteOutputFile(&gTrace, "}\n", 2, &reason)) {
    TraceFailed(reason);
  }
}

void TraceMode(uint8_t mode) {
  if (!TraceOn()) return;
  char fields[32];
  std::snprintf(fields, sizeof fields, ",\"mode\":%u", mode);
  WriteEvent("mode", NowNs(), fields);
}

// What the last show event said: a retrace that shows the same mode, start, rows and DAC
// writes none.
namespace {
struct TTracedShow {
  bool bHave;
  uint8_t nMode;
  uint16_t wStart;
  int nRows;
  uint8_t naDac[256][3];
};
TTracedShow gTraced;
}  // namespace

void ForgetTracedShow() { gTraced.bHave = false; }

void TraceShow(int64_t tNs, uint64_t retrace, const TShownPicture& picture) {
  if (!TraceOn()) return;
  if (gTraced.bHave && picture.nMode == gTraced.nMode && picture.wStart == gTraced.wStart &&
      picture.nRows == gTraced.nRows && std::memcmp(picture.pDac, gTraced.naDac, sizeof gTraced.naDac) == 0) {
    return;
  }
  gTraced.bHave = true;
  gTraced.nMode = picture.nMode, gTraced.wStart = picture.wStart, gTraced.nRows = picture.nRows;
  std::memcpy(gTraced.naDac, picture.pDac, sizeof gTraced.naDac);
  static const char kHex[] = "0123456789ABCDEF";
  char hex[256 * 6 + 1];
  for (int i = 0; i < 256 * 3; ++i) {
    const uint8_t level = picture.pDac[i / 3][i % 3];
    hex[2 * i] = kHex[level >> 4];
    hex[2 * i + 1] = kHex[level & 15];
  }
  hex[sizeof hex - 1] = '\0';
  char fields[sizeof hex + 96];
  std::snprintf(fields, sizeof fields, ",\"retrace\":%llu,\"start\":%u,\"rows\":%d,\"dac\":\"%s\"",
                static_cast<unsigned long long>(retrace), picture.wStart, picture.nRows, hex);
  WriteEvent("show", tNs, fields);  // the retrace's own time, also when a real-time display runs late
}

void TraceKey(int code) {
  if (!TraceOn()) return;
  char fields[32];
  std::snprintf(fields, sizeof fields, ",\"code\":%d", code);
  WriteEvent("key", NowNs(), fields);
}

void TraceDelay(uint32_t ms) {
  if (!TraceOn()) return;
  char fields[32];
  std::snprintf(fields, sizeof fields, ",\"ms\":%u", ms);
  WriteEvent("delay", NowNs(), fields);
}

void TraceOut(const std::string& text) {
  if (!TraceOn()) return;
  std::string fields = ",\"text\":\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      fields += '\\';
      fields += char(c);
    } else if (c == '\n') {
      fields += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      fields += code;
    } else {
      fields += char(c);
    }
  }
  fields += '"';
  WriteEvent("out", NowNs(), fields.c_str());
}

void TraceExit(int status) {
  if (!TraceOn()) return;
  char fields[32];
  std::snprintf(fields, sizeof fields, ",\"status\":%d", status);
  WriteEvent("exit", NowNs(), fields);
  std::string reason;
  if (TraceOn() && !FlushOutputFile(&gTrace, &reason)) TraceFailed(reason);
}
