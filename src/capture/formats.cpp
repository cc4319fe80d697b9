// The ordered table of recording formats as the settings check them: a new format is one row
// here and its encoder's file (which the recorder's module finds by the row's name).
#include "host/settings.h"

const TRecordFormat gaRecordFormats[] = {
    // An animated GIF: any size, no quality setting.
    {".gif", "gif", false, 1, false, -1, nullptr, false},
    // H.264 in MP4, for watching: x264 takes even sizes of 16 and more, its constant rate
    // factor, and the CRT look.
    {".mp4", "h264", false, 16, true, 51, "a number from 0 (lossless) to 51", true},
    // ZMBV in Matroska: lossless, at the picture's own size.
    {".mkv", "zmbv", true, 1, false, -1, nullptr, false},
};
const size_t gnRecordFormats = sizeof gaRecordFormats / sizeof gaRecordFormats[0];
