// VGASPIN_TRACE: the run as JSON Lines, one event a line, each with its time in milliseconds.
#include <cstdio>
#include <string>

#include "host/internal.h"

static FILE* gpTrace;

bool OpenTrace(const std::string& path, std::string* pError) {
  gpTrace = std::fopen(path.c_str(), "w");
  if (!gpTrace) {
    *pError = "cannot write the trace file '" + path + "'";
    return false;
  }
  return true;
}

void CloseTrace() {
  if (gpTrace) std::fclose(gpTrace);
  gpTrace = nullptr;
}

bool TraceOn() { return gpTrace != nullptr; }

static void Begin(const char* event, int64_t tNs = NowNs()) {
  std::fprintf(gpTrace, "{\"t\":%.3f,\"ev\":\"%s\"", double(tNs) / 1e6, event);
}

void TraceMode(uint8_t mode) {
  if (!gpTrace) return;
  Begin("mode");
  std::fprintf(gpTrace, ",\"mode\":%u}\n", mode);
}

void TraceShow(int64_t tNs, uint64_t retrace, uint16_t start, int rows, const uint8_t (*dac)[3]) {
  if (!gpTrace) return;
  static const char kHex[] = "0123456789ABCDEF";
  char hex[256 * 6 + 1];
  for (int i = 0; i < 256 * 3; ++i) {
    const uint8_t level = dac[i / 3][i % 3];
    hex[2 * i] = kHex[level >> 4];
    hex[2 * i + 1] = kHex[level & 15];
  }
  hex[sizeof hex - 1] = '\0';
  Begin("show", tNs);  // the retrace's own time, also when a real-time display runs late
  std::fprintf(gpTrace, ",\"retrace\":%llu,\"start\":%u,\"rows\":%d,\"dac\":\"%s\"}\n",
               static_cast<unsigned long long>(retrace), start, rows, hex);
}

void TraceKey(int code) {
  if (!gpTrace) return;
  Begin("key");
  std::fprintf(gpTrace, ",\"code\":%d}\n", code);
}

void TraceDelay(uint32_t ms) {
  if (!gpTrace) return;
  Begin("delay");
  std::fprintf(gpTrace, ",\"ms\":%u}\n", ms);
}

void TraceOut(const std::string& text) {
  if (!gpTrace) return;
  std::string escaped;
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += char(c);
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      escaped += code;
    } else {
      escaped += char(c);
    }
  }
  Begin("out");
  std::fprintf(gpTrace, ",\"text\":\"%s\"}\n", escaped.c_str());
}

void TraceExit(int status) {
  if (!gpTrace) return;
  Begin("exit");
  std::fprintf(gpTrace, ",\"status\":%d}\n", status);
  std::fflush(gpTrace);
}
