/*
 * Encodes synthetic tones and grey-level pictures into complete media files and returns their
 * bytes as a string, empty on failure. EncodeTone and EncodeWmv share one path: a ScratchFile
 * gives the muxer a seekable file, Encoder owns the FFmpeg objects, SendTone feeds sound, and the
 * finished file is read back. An Encoder has to be driven in order: Begin, the Add calls,
 * WriteHeader, Send, Finish. BuildOgv uses no scratch file: it drives libtheora, libvorbis and
 * libogg directly and appends Ogg pages to the result, feeding sound after each picture so that
 * the two streams interleave.
 */
#include "writers/media_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A scratch file for the muxer (it seeks back to finish its header), read
// back and removed.
class ScratchFile {
 public:
  // mkstemp creates the file and so reserves the name. The descriptor is closed at once because
  // the muxer opens the file again by path. On failure path_ stays empty, which callers test
  // before they go on.
  ScratchFile() {
    char name[] = "/tmp/ec_media_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      close(fd);
      path_ = name;
    }
  }
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string Read() const {
    std::ifstream f(path_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
};

// One sample of a tone into a frame of any of the encoders' sample formats.
void PutSample(AVFrame* frame, int channel, int index, double value) {
  // Planar formats keep each channel in a buffer of its own, so the slot is the sample index.
  // Packed formats interleave the channels in buffer 0: in stereo, sample 3 of channel 1 is slot 3
  // * 2 + 1 = 7.
  const AVSampleFormat format = AVSampleFormat(frame->format);
  const bool planar = av_sample_fmt_is_planar(format);
  const int channels = frame->ch_layout.nb_channels;
  uint8_t* base = frame->extended_data[planar ? channel : 0];
  const int slot = planar ? index : index * channels + channel;
  // Reducing the format to its packed twin lets one case serve both layouts. The integer cases
  // scale by the largest positive value, so 0.3 becomes 9830 in 16 bits; value has to stay within
  // -1 to 1 or the integers overflow.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(base)[slot] = int16_t(std::lround(value * 32767));
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(base)[slot] = int32_t(std::lround(value * 2147483647.0));
      break;
    case AV_SAMPLE_FMT_FLT:
      reinterpret_cast<float*>(base)[slot] = float(value);
      break;
    case AV_SAMPLE_FMT_DBL:
      reinterpret_cast<double*>(base)[slot] = value;
      break;
    default:
      break;
  }
}

// The muxer, its streams and their encoders.
class Encoder {
 public:
  ~Encoder() {
    // The encoders go first, then the file handle, then the context that holds it. The members
    // start out null or empty, so this also works after a Begin that failed half way.
    for (AVCodecContext*& c : codecs_) avcodec_free_context(&c);
    if (out_) {
      if (out_->pb) avio_closep(&out_->pb);
      avformat_free_context(out_);
    }
    av_packet_free(&packet_);
  }

  bool Begin(const char* muxer, const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    packet_ = av_packet_alloc();
    return packet_ && avformat_alloc_output_context2(&out_, nullptr, muxer, path.c_str()) >= 0 && out_;
  }

  // A stream with its encoder; -1 when the encoder is missing.
  int AddAudio(const char* encoder, int rate, int channels, int64_t bitRate) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return -1;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // Takes the first sample format the encoder lists, which may be planar or floating point;
    // PutSample does the conversion.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitRate;
    // One tick per sample, so the pts of a sound frame is the index of its first sample.
    c->time_base = {1, rate};
    return Open(c, codec);
  }

  int AddVideo(const char* encoder, int width, int height, int fps) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return -1;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per picture, so a frame's pts is simply its number.
    c->time_base = {1, fps};
    c->framerate = {fps, 1};
    c->gop_size = 12;
    c->bit_rate = 400000;
    return Open(c, codec);
  }

  // Call it after the last stream is added. Muxers flagged AVFMT_NOFILE do their own input and
  // output and must not be given a file handle. Writing the header may also change the streams'
  // time bases, which is why Send reads them anew for each packet.
  bool WriteHeader() {
    if (!(out_->oformat->flags & AVFMT_NOFILE) && avio_open(&out_->pb, out_->url, AVIO_FLAG_WRITE) < 0)
      return false;
    return avformat_write_header(out_, nullptr) >= 0;
  }

  AVCodecContext* codec(int stream) { return codecs_[size_t(stream)]; }

  // Encodes the frame (null: flushes the encoder) and writes its packets.
  bool Send(int stream, AVFrame* frame) {
    // One frame in may give no packet, one or several, since encoders hold frames back. EAGAIN
    // means the encoder wants more input, and EOF that a flush has given up its last packet; both
    // are normal ends here. After a null frame the encoder takes no more input.
    AVCodecContext* c = codecs_[size_t(stream)];
    if (avcodec_send_frame(c, frame) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(c, packet_);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Packets come out in the encoder's ticks but the muxer expects the stream's: with 25
      // pictures a second and a stream base of 1/1000, pts 3 becomes 120.
      av_packet_rescale_ts(packet_, c->time_base, out_->streams[stream]->time_base);
      packet_->stream_index = stream;
      // The muxer takes over the packet's data and leaves packet_ blank, so the same packet can be
      // used in the next round.
      if (av_interleaved_write_frame(out_, packet_) < 0) return false;
    }
  }

  // Encoders still hold delayed packets at this point, so each is flushed before the trailer
  // closes the file. Call it once, after the last Send.
  bool Finish() {
    for (size_t s = 0; s < codecs_.size(); ++s)
      if (!Send(int(s), nullptr)) return false;
    return av_write_trailer(out_) >= 0;
  }

 private:
  int Open(AVCodecContext* c, const AVCodec* codec) {
    // Containers that keep codec setup data in their own header need the encoder to put it in
    // extradata rather than in the packets. The flag only works when set before avcodec_open2.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    AVStream* s = avformat_new_stream(out_, nullptr);
    // The parameters are copied after the encoder is opened, because opening fills in values such
    // as extradata and the frame size.
    if (!s || avcodec_open2(c, codec, nullptr) < 0 || avcodec_parameters_from_context(s->codecpar, c) < 0) {
      avcodec_free_context(&c);
      return -1;
    }
    s->time_base = c->time_base;
    // Send uses one number for both the codec and the stream, so the two lists must grow together.
    // After a -1 they may differ, since the stream may already exist; the caller then has to give
    // up the file.
    codecs_.push_back(c);
    return int(codecs_.size()) - 1;
  }

  AVFormatContext* out_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<AVCodecContext*> codecs_;
};

// Feeds `seconds` of a tone to the stream's encoder, frame by frame.
bool SendTone(Encoder& e, int stream, double seconds, double hz, double amplitude, int64_t* firstSample) {
  AVCodecContext* c = e.codec(stream);
  // Encoders with a fixed frame length report it in frame_size. Those that take any length, such
  // as PCM, report 0 and get blocks of 1024.
  const int perFrame = c->frame_size > 0 ? c->frame_size : 1024;
  // The end is counted from the start of the clip, not from this call.
  const int64_t total = int64_t(seconds * c->sample_rate);
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  for (int64_t at = *firstSample; ok && at < total; at += perFrame) {
    // The encoder may still hold a reference to the last buffer, so the frame lets go of it and
    // gets a new one. Unref also clears the fields, which is why format, rate and layout are set
    // again before av_frame_get_buffer reads them.
    av_frame_unref(frame);
    // A fixed-length encoder gets a full last frame, filled up with zeros past total; others get
    // just what is left. With 44100 samples in blocks of 1024, 43 blocks cover 44032 and the last
    // holds 68 samples of tone.
    const int n = c->frame_size > 0 ? perFrame : int(std::min<int64_t>(perFrame, total - at));
    frame->nb_samples = n;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int i = 0; ok && i < n; ++i) {
      const int64_t k = at + i;
      const double v = k < total ? amplitude * std::sin(2 * kPi * hz * double(k) / c->sample_rate) : 0.0;
      // Channels after the first carry the tone inverted, so swapped channels can be told apart,
      // and an equal mix of a stereo pair cancels to silence.
      for (int ch = 0; ch < c->ch_layout.nb_channels; ++ch) PutSample(frame, ch, i, ch == 0 ? v : -v);
    }
    frame->pts = at;
    ok = ok && e.Send(stream, frame);
  }
  *firstSample = total;
  av_frame_free(&frame);
  return ok;
}

struct FormatChoice {
  const char* muxer;
  const char* encoder;
  int64_t bitRate;
};

// Pairs the container with an encoder name for avcodec_find_encoder_by_name. An FFmpeg build may
// lack some of these, above all the lib... ones, which wrap outside libraries; AddAudio then
// returns -1. A bit rate of 0 goes with the lossless choices.
FormatChoice ChoiceOf(MusicFormat format) {
  switch (format) {
    case MusicFormat::kWav:
      return {"wav", "pcm_s16le", 0};
    case MusicFormat::kWma:
      return {"asf", "wmav2", 64000};
    case MusicFormat::kMp3:
      return {"mp3", "libmp3lame", 96000};
    case MusicFormat::kMp2:
      return {"mp2", "mp2", 128000};
    case MusicFormat::kOgg:
      return {"ogg", "libvorbis", 64000};
    case MusicFormat::kAc3:
      return {"ac3", "ac3", 96000};
    case MusicFormat::kAiff:
      return {"aiff", "pcm_s16be", 0};
    case MusicFormat::kFlac:
      return {"flac", "flac", 0};
  }
  return {"wav", "pcm_s16le", 0};
}

}  // namespace

std::string EncodeTone(MusicFormat format, double seconds, int rate, int channels, double hz,
                       double amplitude) {
  const FormatChoice choice = ChoiceOf(format);
  // Declared before the encoder, so it is destroyed after it: the muxer closes the file before the
  // file is removed.
  ScratchFile file;
  Encoder e;
  if (file.path().empty() || !e.Begin(choice.muxer, file.path())) return "";
  const int stream = e.AddAudio(choice.encoder, rate, channels, choice.bitRate);
  int64_t at = 0;
  if (stream < 0 || !e.WriteHeader() || !SendTone(e, stream, seconds, hz, amplitude, &at) || !e.Finish())
    return "";
  // The muxer still has the file open here, but writing the trailer has flushed its buffer to
  // disk.
  return file.Read();
}

std::string EncodeWmv(const WmvClip& clip) {
  ScratchFile file;
  Encoder e;
  if (file.path().empty() || !e.Begin("asf", file.path())) return "";
  const int video = e.AddVideo("wmv2", clip.width, clip.height, clip.fps);
  const int audio = clip.sound ? e.AddAudio("wmav2", clip.soundRate, clip.soundChannels, 64000) : -1;
  if (video < 0 || (clip.sound && audio < 0) || !e.WriteHeader()) return "";
  AVCodecContext* c = e.codec(video);
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  int64_t soundAt = 0;
  for (int k = 0; ok && k < clip.frames; ++k) {
    av_frame_unref(frame);
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    if (!ok) break;
    // The level climbs by 8 and wraps: frame 24 gives 40 + 192 = 232, frame 25 is back at 40. The
    // band is two rows high, k and k + 1, both modulo the height, and its level stops at 250.
    const int grey = 40 + (8 * k) % 200;
    for (int y = 0; y < c->height; ++y) {
      const int level = y == k % c->height || y == (k + 1) % c->height ? std::min(grey + 60, 250) : grey;
      // Rows are linesize bytes apart, which may be more than the width because FFmpeg pads them
      // for alignment.
      std::fill_n(frame->data[0] + y * frame->linesize[0], c->width, uint8_t(level));
    }
    // Neutral chroma makes the picture grey. The 4:2:0 planes are half size rounded up, so 90 rows
    // of luma have 45 of chroma.
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < (c->height + 1) / 2; ++y)
        std::fill_n(frame->data[p] + y * frame->linesize[p], (c->width + 1) / 2, uint8_t(128));
    // With jumpAtFrame 10 and jumpFrames 50, frame 9 has pts 9 and frame 10 has pts 60. The sound
    // below is timed by k, so it does not jump.
    frame->pts = k + (clip.jumpAtFrame >= 0 && k >= clip.jumpAtFrame ? clip.jumpFrames : 0);
    ok = e.Send(video, frame);
    if (ok && audio >= 0) ok = SendTone(e, audio, double(k + 1) / clip.fps, 330, 0.2, &soundAt);
  }
  av_frame_free(&frame);
  if (!ok || !e.Finish()) return "";
  return file.Read();
}

// ---- Ogg Theora ---------------------------------------------------------------------

namespace {

// The page points into memory owned by the stream state, so its bytes are copied before the next
// libogg call on that stream.
void AppendPage(std::string* out, const ogg_page& page) {
  out->append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
  out->append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

// Forces out the queued packets even when they don't fill a page. Used where a page must end:
// after headers, after each picture and at the end of the sound.
void Flush(ogg_stream_state* s, std::string* out) {
  ogg_page page;
  while (ogg_stream_flush(s, &page) > 0) AppendPage(out, page);
}

// Writes only the pages libogg considers full and leaves the rest queued, which keeps the page
// overhead of the sound low.
void PageOut(ogg_stream_state* s, std::string* out) {
  ogg_page page;
  while (ogg_stream_pageout(s, &page) > 0) AppendPage(out, page);
}

// The Vorbis encoder of a clip.
struct VorbisOut {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  int64_t written = 0;  // sample frames given to the encoder
  int64_t total = 0;
  int channels = 0;
  int rate = 0;

  bool Begin(int channelCount, int sampleRate, int serial) {
    channels = channelCount;
    rate = sampleRate;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) return false;
    vorbis_comment_init(&comment);
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_init(&stream, serial);
    return true;
  }
  // Called twice. The first call writes the identification header on a page of its own and queues
  // the other two; the second flushes those. Between the calls the other stream can write its own
  // headers.
  void Headers(std::string* out, bool firstPageOnly) {
    if (firstPageOnly) {
      ogg_packet id, comm, code;
      vorbis_analysis_headerout(&dsp, &comment, &id, &comm, &code);
      ogg_stream_packetin(&stream, &id);
      Flush(&stream, out);
      ogg_stream_packetin(&stream, &comm);
      ogg_stream_packetin(&stream, &code);
    } else {
      Flush(&stream, out);
    }
  }
  // Encodes the tone up to `until` sample frames (or the end) and writes
  // the finished pages.
  void Feed(int64_t until, std::string* out) {
    // `until` is a position counted from the start, so repeated calls only add what is new, and
    // asking for a point already reached adds nothing.
    until = std::min(until, total);
    while (written < until) {
      const int n = int(std::min<int64_t>(1024, until - written));
      float** buffer = vorbis_analysis_buffer(&dsp, n);
      for (int i = 0; i < n; ++i) {
        const double v = 0.25 * std::sin(2 * kPi * 440 * double(written + i) / rate);
        for (int ch = 0; ch < channels; ++ch) buffer[ch][i] = float(ch == 0 ? v : -v);
      }
      vorbis_analysis_wrote(&dsp, n);
      written += n;
      Drain(out);
    }
    if (written >= total && total > 0) {
      // Writing zero samples tells libvorbis that the sound ends, so it releases the last blocks
      // and marks the final packet.
      vorbis_analysis_wrote(&dsp, 0);
      Drain(out);
      Flush(&stream, out);
      // With -1 here, later calls clamp `until` below `written` and skip this branch, so the end
      // is signalled once.
      total = -1;  // finished
    }
  }
  void Drain(std::string* out) {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // The null packet leaves packet output to the bitrate engine, which is emptied by the
      // flushpacket loop.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) ogg_stream_packetin(&stream, &packet);
    }
    PageOut(&stream, out);
  }
  void End() {
    // Taken down in the reverse of Begin's order; info goes last because dsp refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

// 48 stays 48 and 49 becomes 64. Theora codes whole 16 x 16 macroblocks, so the coded frame needs
// such sizes.
int RoundUp16(int n) {
  return (n + 15) & ~15;
}

}  // namespace

std::string BuildOgv(const OgvClip& clip) {
  std::string out;
  th_enc_ctx* encoder = nullptr;
  ogg_stream_state video;
  th_info info;
  const int frameWidth = clip.frameWidth > 0 ? clip.frameWidth : RoundUp16(clip.picX + clip.width);
  const int frameHeight = clip.frameHeight > 0 ? clip.frameHeight : RoundUp16(clip.picY + clip.height);
  if (clip.picture) {
    th_info_init(&info);
    info.frame_width = uint32_t(frameWidth);
    info.frame_height = uint32_t(frameHeight);
    info.pic_width = uint32_t(clip.width);
    info.pic_height = uint32_t(clip.height);
    info.pic_x = uint32_t(clip.picX);
    info.pic_y = uint32_t(clip.picY);
    info.fps_numerator = uint32_t(clip.fpsNumerator);
    info.fps_denominator = uint32_t(clip.fpsDenominator);
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = th_pixel_fmt(clip.pixelFormat);
    info.quality = 48;
    // Six bits of the granule position count the frames since the last key frame.
    info.keyframe_granule_shift = 6;
    encoder = th_encode_alloc(&info);
    if (!encoder) return "";
    // The serial number ties pages to their stream, so it must differ from the one given to the
    // sound.
    ogg_stream_init(&video, 0x7E0);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
      ogg_stream_packetin(&video, &packet);
      if (first) Flush(&video, &out);  // the first page holds the first header alone
      first = false;
    }
    th_comment_clear(&comment);
  }
  VorbisOut sound;
  const bool withSound = clip.sound;
  if (withSound) {
    if (!sound.Begin(clip.channels, clip.rate, 0x50D)) {
      if (encoder) th_encode_free(encoder);
      return "";
    }
    // 30 pictures at 30000/1001 last 1.001 s, which at 44100 Hz gives 44144 sample frames.
    const double seconds = clip.seconds > 0 ? clip.seconds
                           : clip.picture   ? double(clip.frames) * clip.fpsDenominator / clip.fpsNumerator
                                            : 1.0;
    sound.total = int64_t(seconds * clip.rate);
    // Ogg wants the first page of every stream ahead of any other page, so the sound's goes out
    // here, before the rest of the Theora headers.
    sound.Headers(&out, true);
  }
  // The remaining headers end on their own pages, before any data.
  if (clip.picture) Flush(&video, &out);
  if (withSound) sound.Headers(&out, false);

  if (clip.picture) {
    // Chroma is halved across except in 4:4:4, and halved down only in 4:2:0. The planes cover the
    // whole coded frame, not just the picture.
    const int cw = clip.pixelFormat == 3 ? frameWidth : frameWidth / 2;
    const int ch = clip.pixelFormat == 0 ? frameHeight / 2 : frameHeight;
    std::vector<uint8_t> y(size_t(frameWidth * frameHeight)), u(size_t(cw * ch)), v(size_t(cw * ch));
    // Luma pixels per chroma sample. In 4:2:0, chroma column 20 stands for luma column 40, so the
    // U and V levels change at the same place as the luma. Subtracting picX and picY turns frame
    // positions into picture positions; the border outside the picture takes the level of the
    // nearest quarter.
    const int sx = frameWidth / cw, sy = frameHeight / ch;
    for (int k = 0; k < clip.frames; ++k) {
      for (int row = 0; row < frameHeight; ++row)
        for (int col = 0; col < frameWidth; ++col)
          y[size_t(row * frameWidth + col)] =
              uint8_t(OgvLuma(k, col - clip.picX, row - clip.picY, clip.width, clip.height));
      for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
          u[size_t(row * cw + col)] = uint8_t(OgvU(col * sx - clip.picX, clip.width));
          v[size_t(row * cw + col)] = uint8_t(OgvV(row * sy - clip.picY, clip.height));
        }
      th_ycbcr_buffer planes = {
          {frameWidth, frameHeight, frameWidth, y.data()}, {cw, ch, cw, u.data()}, {cw, ch, cw, v.data()}};
      if (th_encode_ycbcr_in(encoder, planes) != 0) break;
      ogg_packet packet;
      // The flag on the last picture marks the final packet as the end of the stream.
      while (th_encode_packetout(encoder, k + 1 == clip.frames, &packet) > 0)
        ogg_stream_packetin(&video, &packet);
      // Ending the page after each picture lets the sound up to that picture's end follow it. At
      // 25 pictures a second and 44100 Hz, that is up to 1764 sample frames after picture 0.
      Flush(&video, &out);
      if (withSound)
        sound.Feed(int64_t(double(k + 1) * clip.fpsDenominator / clip.fpsNumerator * clip.rate), &out);
    }
    ogg_stream_clear(&video);
    th_encode_free(encoder);
  }
  if (withSound) {
    // Writes what the loop did not reach: all of the sound when there are no pictures, or the part
    // that outlasts them. If the sound is already finished, total is -1 and this does nothing.
    sound.Feed(sound.total, &out);
    sound.End();
  }
  return out;
}

}  // namespace testsupport
