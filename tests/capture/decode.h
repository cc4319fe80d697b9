// Reading recordings back for the tests: GIF frames through giflib, video frames through FFmpeg.
#pragma once

#include <gif_lib.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vgaspin_test {

// One GIF frame as stored, and the whole picture shown once it is drawn.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int delay = 0;                   // hundredths
  std::array<uint32_t, 256> palette{};  // 0xRRGGBB
  std::vector<uint32_t> shown;     // screen width x height, 0xRRGGBB
};
// ok stays false when the file cannot be opened or decoded; aspect is the header's byte as stored.
struct GifFile {
  bool ok = false;
  int width = 0, height = 0, aspect = 0;
  std::vector<GifFrame> frames;
};

inline GifFile ReadGif(const std::string& path) {
  GifFile result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return result;
  // Decodes every image into memory at once, so the loop below can index them; the handle has to
  // be closed on this path too.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth, result.height = gif->SHeight, result.aspect = gif->AspectByte;
  // One canvas is carried through all the frames, so a frame that stores only a changed rectangle
  // still yields a whole picture.
  std::vector<uint32_t> canvas(size_t(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GifFrame frame;
    frame.left = image.ImageDesc.Left, frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width, frame.height = image.ImageDesc.Height;
    GraphicsControlBlock control{};
    // This value is -1, which no 8-bit index equals, so a frame without a control block draws all
    // its pixels.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) frame.delay = control.DelayTime;
    // A frame's own colour map takes precedence over the file's global one. With neither, the
    // palette stays zero.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (int c = 0; map && c < map->ColorCount && c < 256; ++c) {
      frame.palette[size_t(c)] = uint32_t(map->Colors[c].Red) << 16 | uint32_t(map->Colors[c].Green) << 8 |
                                 map->Colors[c].Blue;
    }
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t index = image.RasterBits[size_t(y) * frame.width + x];
        if (index == control.TransparentColor) continue;  // what was there stays
        canvas[size_t(frame.top + y) * gif->SWidth + frame.left + x] = frame.palette[index];
      }
    }
    // Copied rather than moved, because the next frame draws over the same canvas.
    frame.shown = canvas;
    result.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  result.ok = true;
  return result;
}

// One decoded video frame: its time, and for pal8 its indices and palette (0xRRGGBB).
struct VideoFrame {
  double seconds = 0;
  std::vector<uint8_t> indices;
  std::array<uint32_t, 256> palette{};
};
// pal8 is set once a palettized frame has been decoded, and lastRgb is filled only when the last
// frame is planar 4:2:0. duration is 0 when the container gives none.
struct VideoFile {
  bool ok = false;
  std::string codec;
  int width = 0, height = 0;
  bool pal8 = false;
  double duration = 0;           // seconds, from the container
  std::vector<double> times;     // of every frame
  std::vector<uint32_t> lastRgb; // the last frame as 0xRRGGBB
};

// BT.709, limited range, chroma at half size each way.
inline void YuvToRgb(const AVFrame* frame, std::vector<uint32_t>* pOut) {
  pOut->resize(size_t(frame->width) * frame->height);
  // Clamps before rounding, so a colour outside the RGB range cannot spill into the neighbouring
  // channel's bits.
  const auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      // Stretches 16 to 235 over 0 to 255: 235 gives 219 * 255 / 219 = 255.
      const double luma = (frame->data[0][size_t(y) * frame->linesize[0] + x] - 16) * 255.0 / 219;
      // Halving x and y makes each 2 x 2 group of pixels share one chroma sample.
      const double cb = (frame->data[1][size_t(y / 2) * frame->linesize[1] + x / 2] - 128) * 255.0 / 224;
      const double cr = (frame->data[2][size_t(y / 2) * frame->linesize[2] + x / 2] - 128) * 255.0 / 224;
      const double r = luma + 1.5748 * cr, b = luma + 1.8556 * cb;
      // Solves luma = 0.2126 r + 0.7152 g + 0.0722 b for green, which needs r and b as they are
      // before clamping.
      const double g = (luma - 0.2126 * r - 0.0722 * b) / 0.7152;
      (*pOut)[size_t(y) * frame->width + x] = byte(r) << 16 | byte(g) << 8 | byte(b);
    }
  }
}

// Decodes every frame; each pal8 one goes to `each` as it comes (a whole run would not fit).
inline VideoFile ReadVideo(const std::string& path,
                           const std::function<void(size_t, const VideoFrame&)>& each = nullptr) {
  VideoFile result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return result;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return result;
  }
  AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(context, stream->codecpar);
  avcodec_open2(context, codec, nullptr);
  result.codec = codec->name;
  result.width = stream->codecpar->width, result.height = stream->codecpar->height;
  // The container's duration is in units of 1 / AV_TIME_BASE seconds, so 2500000 becomes 2.5.
  result.duration = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* last = av_frame_alloc();
  VideoFrame out;
  // Drains the decoder until it has no frame ready: one packet may yield none, one or several.
  // Called after each packet and once more after the flush.
  auto take = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      // Timestamps count in the stream's time base: 40 at 1/1000 is 0.04 s.
      out.seconds = double(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      result.times.push_back(out.seconds);
      if (frame->format == AV_PIX_FMT_PAL8) {
        result.pal8 = true;
        // For pal8 the second data plane holds 256 native-endian 32-bit ARGB entries; the mask
        // drops the alpha.
        const auto* palette = reinterpret_cast<const uint32_t*>(frame->data[1]);
        for (int i = 0; i < 256; ++i) out.palette[size_t(i)] = palette[i] & 0xFFFFFF;
        out.indices.resize(size_t(frame->width) * frame->height);
        // Row by row, because linesize may be wider than the picture and the padding must not
        // reach the indices.
        for (int y = 0; y < frame->height; ++y) {
          std::copy_n(frame->data[0] + size_t(y) * frame->linesize[0], frame->width,
                      out.indices.begin() + ptrdiff_t(y) * frame->width);
        }
        // The time is already pushed, so size - 1 is this frame's index from 0. out is reused for
        // the next frame, so a callback must copy what it wants to keep.
        if (each) each(result.times.size() - 1, out);
      }
      // av_frame_move_ref overwrites its destination without releasing it, so the previous frame's
      // buffers would leak without this unref.
      av_frame_unref(last);
      av_frame_move_ref(last, frame);
    }
  };
  bool readable = true;
  while (av_read_frame(format, packet) >= 0) {
    // Packets of other streams are skipped. A rejected packet makes the result not ok, but reading
    // goes on and later frames are still collected.
    if (packet->stream_index == index && avcodec_send_packet(context, packet) < 0) readable = false;
    av_packet_unref(packet);
    take();
  }
  // A null packet puts the decoder into draining mode, so the frames it held back for reordering
  // or delay come out in the next call.
  avcodec_send_packet(context, nullptr);
  take();
  if (last->format == AV_PIX_FMT_YUV420P) YuvToRgb(last, &result.lastRgb);
  // A file that opens but yields no frame is not ok either.
  result.ok = readable && !result.times.empty();
  av_frame_free(&last);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return result;
}

}  // namespace vgaspin_test
