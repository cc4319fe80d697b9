// Video through FFmpeg's libraries: H.264 in MP4 for playing, ZMBV in Matroska for exact archives.
//
// Timestamps count the model's own frames, 800 x 449 dots at 25.175 MHz (1/70.086 s), so
// pictures land on the retraces they were shown at and holds keep their length. A picture is
// encoded only when it changed; each packet lasts until the next one, the last one until the
// end of the run, which is why one packet is held back.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>
#include <vector>

#include "capture/scale.h"
#include "capture/video.h"
#include "look/look.h"

namespace {

// One frame of the model: 800 x 449 / 25175000 s, reduced.
constexpr AVRational kFrameTime = {1796, 125875};
constexpr int64_t kFrameNumerator = int64_t(1796) * 1000000000;  // ns per frame, times 125875
constexpr int kMp4Width = 1280, kMp4Height = 960;
constexpr int kDefaultCrf = 18;
constexpr int kKeyframeEvery = 140;  // about 2 s between keyframes, for seeking

struct TVideoState {
  TRecordOptions options;
  std::string sTempPath;
  bool bMkv = false;
  AVFormatContext* pFormat = nullptr;
  AVCodecContext* pCodec = nullptr;
  AVStream* pStream = nullptr;
  AVFrame* pFrame = nullptr;
  AVPacket* pPacket = nullptr;
  AVPacket* pHeld = nullptr;  // written once the next packet says how long it lasts
  bool bHeld = false;
  TSharpScaler scaler;
  TCrtRenderer crt;  // VGASPIN_RECORD_LOOK=crt: the look, as the window's shader draws it
  std::vector<uint32_t> vYuv;  // the scaled picture, Y, Cb, Cr of each pixel in its low three bytes
  std::vector<uint16_t> vColumns, vRows;  // MKV: the picture's pixel for each of the file's
  int nMapWidth = 0, nMapHeight = 0;      // and the picture size they are for
  int nWidth = 0, nHeight = 0;
  bool bStarted = false;
  int64_t tFirstNs = 0;
  int64_t nLastPts = -1;
};

// What failed and why; a failed write says only why, as the operating system says it.
bool AvFailed(int code, const char* what, std::string* pError) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  *pError = what ? std::string(what) + ": " + text : std::string(text);
  return false;
}

int64_t PtsOf(const TVideoState* state, int64_t tNs) {
  return ((tNs - state->tFirstNs) * kFrameTime.den + kFrameNumerator / 2) / kFrameNumerator;
}

const AVCodec* FindEncoder(bool mkv) {
  if (mkv) return avcodec_find_encoder(AV_CODEC_ID_ZMBV);
  if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

// The encoder, the container and its header, at the first picture.
bool Begin(TVideoState* state, const TShownPicture& picture, std::string* pError) {
  const TRecordOptions& o = state->options;
  if (state->bMkv || o.bNative) {
    state->nWidth = picture.nWidth, state->nHeight = picture.nRows;
  } else {
    state->nWidth = o.nWidth ? o.nWidth : kMp4Width;
    state->nHeight = o.nHeight ? o.nHeight : kMp4Height;
  }
  const AVCodec* codec = FindEncoder(state->bMkv);
  if (!codec) {
    *pError = state->bMkv ? "this FFmpeg has no ZMBV encoder" : "this FFmpeg has no H.264 encoder";
    return false;
  }
  int code = avformat_alloc_output_context2(&state->pFormat, nullptr, state->bMkv ? "matroska" : "mp4",
                                            state->sTempPath.c_str());
  if (code < 0) return AvFailed(code, "no container", pError);
  AVCodecContext* c = state->pCodec = avcodec_alloc_context3(codec);
  state->pFrame = av_frame_alloc();
  state->pPacket = av_packet_alloc();
  state->pHeld = av_packet_alloc();
  if (!c || !state->pFrame || !state->pPacket || !state->pHeld) return AvFailed(AVERROR(ENOMEM), "encoder", pError);
  c->width = state->nWidth, c->height = state->nHeight;
  c->time_base = kFrameTime;
  c->framerate = av_inv_q(kFrameTime);
  c->sample_aspect_ratio = av_make_q(4 * state->nHeight, 3 * state->nWidth);  // shown at 4:3
  av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, c->sample_aspect_ratio.num,
            c->sample_aspect_ratio.den, 1 << 16);
  c->gop_size = kKeyframeEvery;
  AVDictionary* codecOptions = nullptr;
  if (state->bMkv) {
    c->pix_fmt = AV_PIX_FMT_PAL8;
    c->keyint_min = kKeyframeEvery;   // ZMBV's keyframe interval
    c->compression_level = 6;         // zlib's default
    c->me_range = 1;                  // the object turns rather than moves: a wider search finds
                                      // little and costs five times the time
  } else {
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->max_b_frames = 0;              // packets in the order shown
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    av_dict_set(&codecOptions, "preset", "veryfast", 0);
    // Two threads keep pace with the model's 70 pictures a second; more cost more in all for
    // the same file.
    c->thread_count = 2;
    av_dict_set_int(&codecOptions, "crf", o.nQuality >= 0 ? o.nQuality : kDefaultCrf, 0);
  }
  if (state->pFormat->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  code = avcodec_open2(c, codec, &codecOptions);
  av_dict_free(&codecOptions);
  if (code < 0) return AvFailed(code, "cannot start the encoder", pError);
  state->pStream = avformat_new_stream(state->pFormat, nullptr);
  if (!state->pStream) return AvFailed(AVERROR(ENOMEM), "container", pError);
  state->pStream->time_base = kFrameTime;
  state->pStream->sample_aspect_ratio = c->sample_aspect_ratio;
  code = avcodec_parameters_from_context(state->pStream->codecpar, c);
  if (code < 0) return AvFailed(code, "container", pError);
  state->pFrame->format = c->pix_fmt;
  state->pFrame->width = c->width, state->pFrame->height = c->height;
  code = av_frame_get_buffer(state->pFrame, 0);
  if (code < 0) return AvFailed(code, "encoder", pError);
  if (!state->bMkv) state->vYuv.resize(size_t(state->nWidth) * state->nHeight);
  code = avio_open(&state->pFormat->pb, state->sTempPath.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return AvFailed(code, nullptr, pError);
  AVDictionary* muxOptions = nullptr;
  if (!state->bMkv) av_dict_set(&muxOptions, "movflags", "+faststart", 0);  // the index first, for browsers
  code = avformat_write_header(state->pFormat, &muxOptions);
  av_dict_free(&muxOptions);
  if (code < 0) return AvFailed(code, nullptr, pError);
  state->bStarted = true;
  return true;
}

// Writes the held packet, now that the one after it (or the end, at endPts) says how long it lasts.
bool WriteHeld(TVideoState* state, int64_t nextDts, std::string* pError) {
  if (!state->bHeld) return true;
  state->bHeld = false;
  state->pHeld->duration = nextDts > state->pHeld->dts ? nextDts - state->pHeld->dts : 1;
  const int code = av_interleaved_write_frame(state->pFormat, state->pHeld);  // takes the packet
  if (code < 0) return AvFailed(code, nullptr, pError);
  return true;
}

// Takes every packet the encoder has ready.
bool Drain(TVideoState* state, std::string* pError) {
  for (;;) {
    const int code = avcodec_receive_packet(state->pCodec, state->pPacket);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return AvFailed(code, "encoder", pError);
    av_packet_rescale_ts(state->pPacket, kFrameTime, state->pStream->time_base);
    state->pPacket->stream_index = state->pStream->index;
    if (!WriteHeld(state, state->pPacket->dts, pError)) return false;
    av_packet_move_ref(state->pHeld, state->pPacket);
    state->bHeld = true;
  }
}

// A DAC colour as video's limited-range BT.709 Y, Cb, Cr, in bytes 0, 1 and 2.
uint32_t Bt709(const uint8_t* level) {
  const double r = WidenLevel(level[0]), g = WidenLevel(level[1]), b = WidenLevel(level[2]);
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const auto byte = [](double v) { return uint32_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v)); };
  const uint32_t y = byte(16 + luma * 219 / 255);
  const uint32_t cb = byte(128 + (b - luma) / 1.8556 * 224 / 255);
  const uint32_t cr = byte(128 + (r - luma) / 1.5748 * 224 / 255);
  return y | cb << 8 | cr << 16;
}

void FillFrame(TVideoState* state, const TShownPicture& picture) {
  AVFrame* frame = state->pFrame;
  if (state->bMkv) {
    if (picture.nWidth != state->nMapWidth || picture.nRows != state->nMapHeight) {
      NearestMap(picture.nWidth, state->nWidth, &state->vColumns);
      NearestMap(picture.nRows, state->nHeight, &state->vRows);
      state->nMapWidth = picture.nWidth, state->nMapHeight = picture.nRows;
    }
    const bool same = picture.nWidth == state->nWidth && picture.nRows == state->nHeight;
    for (int y = 0; y < state->nHeight; ++y) {
      uint8_t* out = frame->data[0] + size_t(y) * frame->linesize[0];
      const uint8_t* in = picture.pPixels + size_t(state->vRows[size_t(y)]) * picture.nWidth;
      if (same) {
        std::memcpy(out, in, size_t(state->nWidth));
      } else {
        for (int x = 0; x < state->nWidth; ++x) out[x] = in[state->vColumns[size_t(x)]];
      }
    }
    auto* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
    for (int i = 0; i < 256; ++i) {
      palette[i] = 0xFF000000u | uint32_t(WidenLevel(picture.pDac[i][0])) << 16 |
                   uint32_t(WidenLevel(picture.pDac[i][1])) << 8 | WidenLevel(picture.pDac[i][2]);
    }
    return;
  }
  if (state->options.eLook == ELook::Crt) {
    RenderCrtYCbCr(&state->crt, picture, state->vYuv.data(), state->nWidth, state->nHeight);
  } else {
    if (picture.nWidth != state->scaler.nInWidth || picture.nRows != state->scaler.nInHeight) {
      SetUpSharpScaler(&state->scaler, picture.nWidth, picture.nRows, state->nWidth, state->nHeight);
    }
    // The conversion to Y, Cb, Cr is linear, so the sharp scaling's blends can be made on the
    // converted colours: 256 conversions a picture instead of one a pixel.
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = Bt709(picture.pDac[i]);
    ScaleSharp(&state->scaler, picture.pPixels, colours, state->vYuv.data(), state->nWidth);
  }
  const int w = state->nWidth;
  for (int y = 0; y < state->nHeight; ++y) {
    const uint32_t* in = state->vYuv.data() + size_t(y) * w;
    uint8_t* luma = frame->data[0] + size_t(y) * frame->linesize[0];
    for (int x = 0; x < w; ++x) luma[x] = uint8_t(in[x]);
  }
  // Each chroma sample the mean of the 2x2 pixels it covers.
  for (int y = 0; y < state->nHeight / 2; ++y) {
    const uint32_t* a = state->vYuv.data() + size_t(2 * y) * w;
    const uint32_t* b = a + w;
    uint8_t* cb = frame->data[1] + size_t(y) * frame->linesize[1];
    uint8_t* cr = frame->data[2] + size_t(y) * frame->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      const uint32_t p = a[2 * x], q = a[2 * x + 1], r = b[2 * x], s = b[2 * x + 1];
      cb[x] = uint8_t((((p >> 8) & 255) + ((q >> 8) & 255) + ((r >> 8) & 255) + ((s >> 8) & 255) + 2) >> 2);
      cr[x] = uint8_t(((p >> 16) + (q >> 16) + (r >> 16) + (s >> 16) + 2) >> 2);
    }
  }
}

bool Encode(TVideoState* state, int64_t pts, const TShownPicture& picture, std::string* pError) {
  if (pts <= state->nLastPts) pts = state->nLastPts + 1;
  state->nLastPts = pts;
  int code = av_frame_make_writable(state->pFrame);
  if (code < 0) return AvFailed(code, "encoder", pError);
  FillFrame(state, picture);
  state->pFrame->pts = pts;
  code = avcodec_send_frame(state->pCodec, state->pFrame);
  if (code < 0) return AvFailed(code, "encoder", pError);
  return Drain(state, pError);
}

void Free(TVideoState* state) {
  if (state->pFormat && state->pFormat->pb) avio_closep(&state->pFormat->pb);
  avformat_free_context(state->pFormat);
  avcodec_free_context(&state->pCodec);
  av_frame_free(&state->pFrame);
  av_packet_free(&state->pPacket);
  av_packet_free(&state->pHeld);
  delete state;
}

}  // namespace

void* OpenVideo(const TRecordOptions& options, const std::string& tempPath, bool bMkv) {
  auto* state = new TVideoState;
  state->options = options;
  state->sTempPath = tempPath;
  state->bMkv = bMkv;
  av_log_set_level(AV_LOG_ERROR);
  return state;
}

bool VideoFrame(void* pState, int64_t tNs, const TShownPicture& picture, std::string* pError) {
  auto* state = static_cast<TVideoState*>(pState);
  if (!state->bStarted) {
    state->tFirstNs = tNs;
    if (!Begin(state, picture, pError)) return false;
  }
  return Encode(state, PtsOf(state, tNs), picture, pError);
}

void AbortVideo(void* pState) { Free(static_cast<TVideoState*>(pState)); }

bool CloseVideo(void* pState, int64_t tEndNs, std::string* pError) {
  auto* state = static_cast<TVideoState*>(pState);
  bool ok = true;
  if (!state->bStarted) {
    // Not one picture: one black frame, so that the file still plays.
    ok = VideoFrame(state, tEndNs, BlackPicture(), pError);
  }
  if (ok) {
    const int code = avcodec_send_frame(state->pCodec, nullptr);  // the encoder's last packets
    ok = code >= 0 ? Drain(state, pError) : AvFailed(code, "encoder", pError);
  }
  if (ok) {
    // The end in the container's own units: a last picture that the program left graphics
    // mode right after lasts next to nothing, not a whole frame.
    const int64_t end = av_rescale_q(tEndNs - state->tFirstNs, AVRational{1, 1000000000}, state->pStream->time_base);
    ok = WriteHeld(state, end, pError);
  }
  if (ok) {
    const int code = av_write_trailer(state->pFormat);
    if (code < 0) ok = AvFailed(code, nullptr, pError);
  }
  if (ok && state->pFormat->pb->error < 0) ok = AvFailed(state->pFormat->pb->error, nullptr, pError);
  if (ok) {
    const int code = avio_closep(&state->pFormat->pb);
    if (code < 0) ok = AvFailed(code, nullptr, pError);
  }
  Free(state);
  return ok;
}
