/*
 * Decodes music and video files through FFmpeg by pulling: the caller asks for samples or a
 * picture, and packets are read only until the request can be met. Bytes come from an open File
 * through callbacks, the demuxer splits them into packets, the codec makes frames of these, and
 * the sample converter or picture scaler brings the frames into the output form. Sound met on the
 * way to a picture is decoded at once and queued for the caller. Open closes the former file first
 * and installs the new state only when Start succeeds, so a decoder is either ready or closed.
 */
#include "platform/media.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs.h"
#include "platform/log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

namespace {

// The containers of the music tracks (".mp2" files are read by the "mp3"
// demuxer) and of the videos.
constexpr const char* kMusicFormats = "wav,asf,mp3,ogg,ac3,aiff,flac";
// These are demuxer names, not file extensions; OpenInput passes the list on as FFmpeg's format
// whitelist, and a container outside it fails to open.
constexpr const char* kVideoFormats = "asf,avi,ogg,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg";

constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;
constexpr uint32_t kFallbackRate = 48000;

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// FFmpeg's own messages would go to stderr; the game reports what matters
// through its log.
void QuietLibraries() {
  // The log level is global to the process, so one call serves all decoders, whichever thread
  // opens the first.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A file the caller opened, read by FFmpeg through callbacks: the demuxer
// sees the bytes of that very file, whatever happens to its name meanwhile.
struct FileInput {
  // avio_context_free leaves the buffer alone, so it is freed first. It is reached through `io`
  // because FFmpeg may have replaced the buffer that OpenInput allocated.
  ~FileInput() {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
  // The callbacks hold a pointer to this member, so a FileInput must stay at its address while
  // `io` lives. Both decoders keep it inside a heap-allocated Impl, of which only the unique_ptr
  // moves.
  File file;
  AVIOContext* io = nullptr;
};

constexpr int kInputBufferSize = 32768;

// FFmpeg's read callback: a short read is fine, but the end has to be reported as AVERROR_EOF and
// not as 0. Testing `size` first keeps a negative value from becoming a huge unsigned count.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
  uint32_t got = 0;
  if (size <= 0 || !static_cast<File*>(opaque)->Read(buffer, uint32_t(size), &got)) return AVERROR(EIO);
  return got > 0 ? int(got) : AVERROR_EOF;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  File* file = static_cast<File*>(opaque);
  // With AVSEEK_SIZE FFmpeg asks for the length of the file, and the position must not move.
  if (whence & AVSEEK_SIZE) return file->Size();
  SeekOrigin origin;
  // AVSEEK_FORCE is only a hint or-ed into `whence`; left in, it would match none of the cases.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      origin = SeekOrigin::kBegin;
      break;
    case SEEK_CUR:
      origin = SeekOrigin::kCurrent;
      break;
    case SEEK_END:
      origin = SeekOrigin::kEnd;
      break;
    default:
      return AVERROR(EINVAL);
  }
  const int64_t at = file->Seek(offset, origin);
  return at < 0 ? AVERROR(EINVAL) : at;
}

// The open file as FFmpeg input (`name` only for the log lines and the
// container's guess from the extension), limited to the containers in
// `formats`; stream information read. The file stays in `input`.
AVFormatContext* OpenInput(FileInput& input, File file, std::string_view name, const char* formats,
                           const char* what) {
  QuietLibraries();
  // The file moves to its final place before avio_alloc_context takes the address of `input.file`.
  input.file = std::move(file);
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kInputBufferSize));
  if (buffer)
    input.io = avio_alloc_context(buffer, kInputBufferSize, 0, &input.file, ReadInput, nullptr, SeekInput);
  // The buffer belongs to the I/O context only once that exists; until then it has to be freed
  // here. av_free accepts null, which covers a failed av_malloc.
  if (!input.io) av_free(buffer);
  AVFormatContext* context = input.io ? avformat_alloc_context() : nullptr;
  if (!context) {
    Log("Media: %s \"%.*s\" cannot be opened (out of memory)\n", what, int(name.size()), name.data());
    return nullptr;
  }
  context->pb = input.io;
  // Marks `pb` as the caller's, so avformat_close_input leaves it to FileInput's destructor.
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* options = nullptr;
  // Applies to whatever a demuxer might open by itself: only the "file" protocol is allowed, so a
  // reference inside the media cannot lead to the network.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", formats, 0);
  // A string_view need not end in a terminator, which c_str() supplies.
  const std::string url(name);
  // On failure this call frees the context and sets the pointer to null, so the error path below
  // has nothing to close.
  int error = avformat_open_input(&context, url.c_str(), nullptr, &options);
  // FFmpeg takes out the options it used and leaves the others in the dictionary, which is freed
  // on success and failure alike.
  av_dict_free(&options);
  if (error >= 0) {
    error = avformat_find_stream_info(context, nullptr);
    if (error < 0) avformat_close_input(&context);
  }
  if (error < 0) {
    Log("Media: %s \"%.*s\" cannot be opened (%s)\n", what, int(name.size()), name.data(),
        ErrorText(error).c_str());
    return nullptr;
  }
  return context;
}

// The file of `path`, resolved as every game path is, as FFmpeg input.
AVFormatContext* OpenLocalFile(FileInput& input, std::string_view path, const char* formats,
                               const char* what) {
  File file = OpenFile(path, FileAccess::kRead, FileCreation::kOpenExisting, kFileFlagSequentialScan);
  if (!file) {
    Log("Media: %s \"%.*s\" is not a file that can be read\n", what, int(path.size()), path.data());
    return nullptr;
  }
  return OpenInput(input, std::move(file), path, formats, what);
}

// Returns an opened codec context that the caller must free, or null when no decoder exists for
// the stream or it refuses the parameters. It decodes on a single thread.
AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  context->thread_count = 1;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

// Sound of any layout, format and rate as interleaved S16 of one or two
// channels at a fixed rate. The converter follows the frames: a stream that
// changes its format on the way is converted anew.
class SoundConverter {
 public:
  ~SoundConverter() { swr_free(&swr_); }

  // Output channels and rate for a stream that starts with these.
  void Choose(int channels, int rate) {
    channels_ = channels >= 2 ? 2 : 1;
    rate_ = rate >= int(kMinRate) && rate <= int(kMaxRate) ? uint32_t(rate) : kFallbackRate;
  }
  uint32_t Channels() const { return channels_; }
  uint32_t Rate() const { return rate_; }

  // Appends the frame's samples; false when they cannot be converted.
  bool Convert(const AVFrame* frame, std::vector<int16_t>* out) {
    if (!Configure(frame)) return false;
    // An upper bound for the output, counting samples the converter still holds from earlier
    // frames; Take cuts the vector back to the real number.
    const int room = swr_get_out_samples(swr_, frame->nb_samples);
    if (room < 0) return false;
    return Take(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, room, out);
  }
  // Appends what the converter still holds.
  void Drain(std::vector<int16_t>* out) {
    if (!swr_) return;
    const int room = swr_get_out_samples(swr_, 0);
    if (room > 0) Take(nullptr, 0, room, out);
  }

 private:
  // Makes `swr_` fit the frame: an unchanged format, rate and layout keep the converter and its
  // held samples, anything else builds a new one. On false `swr_` is null or the frame itself was
  // unusable.
  bool Configure(const AVFrame* frame) {
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    if (swr_ && frame->format == inFormat_ && frame->sample_rate == inRate_ &&
        av_channel_layout_compare(&frame->ch_layout, &inLayout_) == 0)
      return true;
    swr_free(&swr_);
    av_channel_layout_uninit(&inLayout_);
    AVChannelLayout in{};
    // Some files give only a number of channels without their positions; the usual layout for that
    // number is assumed, such as left and right for two.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
      return false;
    AVChannelLayout out{};
    av_channel_layout_default(&out, int(channels_));
    const int error = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, int(rate_), &in,
                                          AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (error < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return false;
    }
    inFormat_ = frame->format;
    inRate_ = frame->sample_rate;
    // Remembers the frame's own layout and not the assumed one in `in`; otherwise a stream without
    // channel positions would compare as changed at each frame and rebuild the converter.
    av_channel_layout_copy(&inLayout_, &frame->ch_layout);
    return true;
  }

  // Grows `out` by `room` sample frames, converts straight into the new space and cuts off what
  // was not written. In stereo, a room of 1100 with 1024 converted grows it by 2200 values and
  // leaves 2048. A failure counts as 0, so `out` keeps its former content. Null `in` with 0
  // samples flushes the converter.
  bool Take(const uint8_t** in, int inSamples, int room, std::vector<int16_t>* out) {
    const size_t start = out->size();
    out->resize(start + size_t(room) * channels_);
    uint8_t* dest = reinterpret_cast<uint8_t*>(out->data() + start);
    const int got = swr_convert(swr_, &dest, room, in, inSamples);
    out->resize(start + size_t(std::max(got, 0)) * channels_);
    return got >= 0;
  }

  SwrContext* swr_ = nullptr;
  AVChannelLayout inLayout_{};
  int inFormat_ = -1;
  int inRate_ = 0;
  uint32_t channels_ = 2;
  uint32_t rate_ = kFallbackRate;
};

std::string Quoted(std::string_view path) {
  return "\"" + std::string(path) + "\"";
}

}  // namespace

// ---- Sound -------------------------------------------------------------------------

struct AudioDecoder::Impl {
  // This body runs before the members are destroyed, so the demuxer closes while `input` still
  // holds its I/O context and file. The FFmpeg calls accept pointers to null, so an Impl that
  // Start gave up halfway is released the same way.
  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  FileInput input;  // closed after `format`
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Index of the chosen stream in `format`; packets with another index are dropped.
  int stream = -1;
  SoundConverter converter;
  // Converted samples that did not fit into the caller's buffer. Read adds to it only after
  // handing out all it held.
  std::vector<int16_t> pending;
  size_t taken = 0;  // samples of `pending` already delivered
  // Set when the file has no more packets; the codec may still hold frames then. `finished`
  // follows when codec and converter are empty too.
  bool inputDone = false;
  bool finished = false;
  std::string name;
};

// Constructor and destructor are defined here because unique_ptr needs the complete Impl to delete
// it, and the header only declares that type.
AudioDecoder::AudioDecoder() = default;
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::IsOpen() const {
  return impl_ != nullptr;
}

uint32_t AudioDecoder::Channels() const {
  return impl_ ? impl_->converter.Channels() : 0;
}

uint32_t AudioDecoder::SampleRate() const {
  return impl_ ? impl_->converter.Rate() : 0;
}

void AudioDecoder::Close() {
  impl_.reset();
}

bool AudioDecoder::Open(std::string_view path) {
  // Closing first means that a failed Open leaves the decoder closed instead of still playing the
  // former file.
  Close();
  auto d = std::make_unique<Impl>();
  d->format = OpenLocalFile(d->input, path, kMusicFormats, "music");
  return d->format && Start(std::move(d), path);
}

bool AudioDecoder::Open(File file, std::string_view name) {
  Close();
  auto d = std::make_unique<Impl>();
  d->format = OpenInput(d->input, std::move(file), name, kMusicFormats, "music");
  return d->format && Start(std::move(d), name);
}

// Takes over an Impl whose `format` is open. On false `d` goes out of scope and releases
// everything, and `impl_` stays null.
bool AudioDecoder::Start(std::unique_ptr<Impl> d, std::string_view path) {
  d->name = Quoted(path);
  d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->stream >= 0) d->codec = OpenDecoder(d->format->streams[d->stream]);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  // Choose and the buffer arithmetic in Read need a positive channel count and rate, so a codec
  // that does not know them yet is refused.
  if (!d->codec || !d->packet || !d->frame || d->codec->ch_layout.nb_channels <= 0 ||
      d->codec->sample_rate <= 0) {
    Log("Media: music %s holds no sound that can be decoded\n", d->name.c_str());
    return false;
  }
  d->converter.Choose(d->codec->ch_layout.nb_channels, d->codec->sample_rate);
  impl_ = std::move(d);
  return true;
}

// Each round first delivers from `pending`, then takes one step to refill it: receive a frame, or,
// when the codec wants input, feed it one packet. This goes on until the buffer is full or the
// sound has ended.
ReadResult AudioDecoder::Read(void* buffer, uint32_t capacity, uint32_t* bytes) {
  *bytes = 0;
  if (!impl_) return ReadResult::kError;
  Impl& d = *impl_;
  const uint32_t channels = d.converter.Channels();
  // In samples, rounded down to whole sample frames: 4099 bytes in stereo give 1024 frames, so
  // 2048 samples or 4096 bytes. A buffer too small for one frame is an error, as it could never
  // make progress.
  const size_t wanted = size_t(capacity / (channels * 2)) * channels;
  if (wanted == 0) return ReadResult::kError;
  size_t filled = 0;
  for (;;) {
    if (d.taken < d.pending.size()) {
      const size_t n = std::min(wanted - filled, d.pending.size() - d.taken);
      std::memcpy(static_cast<int16_t*>(buffer) + filled, d.pending.data() + d.taken, n * 2);
      d.taken += n;
      filled += n;
      if (d.taken == d.pending.size()) d.pending.clear(), d.taken = 0;
    }
    // The buffer is filled whole, except by the end of the sound.
    if (filled == wanted || (d.finished && d.pending.empty())) {
      *bytes = uint32_t(filled * 2);
      // The last samples come back as kData with a short count; the next call finds nothing left
      // and returns kEnd, as do later ones.
      return filled ? ReadResult::kData : ReadResult::kEnd;
    }
    if (d.taken < d.pending.size()) continue;
    int r = avcodec_receive_frame(d.codec, d.frame);
    if (r == 0) {
      const bool ok = d.converter.Convert(d.frame, &d.pending);
      av_frame_unref(d.frame);
      if (!ok) {
        Log("Media: the sound of %s cannot be converted\n", d.name.c_str());
        return ReadResult::kError;
      }
      continue;
    }
    if (r == AVERROR_EOF) {
      // The codec is empty, but the converter may still hold samples; the next round delivers them
      // before the end is reported.
      d.converter.Drain(&d.pending);
      d.finished = true;
      continue;
    }
    if (r != AVERROR(EAGAIN)) {
      Log("Media: %s is damaged (%s)\n", d.name.c_str(), ErrorText(r).c_str());
      return ReadResult::kError;
    }
    // A codec that still asks for input after the flush gets none, which ends the loop here.
    if (d.inputDone) {
      d.finished = true;
      continue;
    }
    r = av_read_frame(d.format, d.packet);
    if (r == AVERROR_EOF) {
      // A null packet tells the codec that no input follows, so it gives out the frames it was
      // holding back.
      avcodec_send_packet(d.codec, nullptr);
      d.inputDone = true;
      continue;
    }
    if (r < 0) {
      Log("Media: %s cannot be read on (%s)\n", d.name.c_str(), ErrorText(r).c_str());
      return ReadResult::kError;
    }
    // For a packet of another stream, such as a cover picture, `r` keeps the success value of
    // av_read_frame, and the packet is just dropped.
    if (d.packet->stream_index == d.stream) r = avcodec_send_packet(d.codec, d.packet);
    av_packet_unref(d.packet);
    if (r < 0 && r != AVERROR(EAGAIN)) {
      Log("Media: %s is damaged (%s)\n", d.name.c_str(), ErrorText(r).c_str());
      return ReadResult::kError;
    }
  }
}

// ---- Video -------------------------------------------------------------------------

struct VideoDecoder::Impl {
  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
  }

  // Decodes what the sound decoder has ready; false on damage.
  bool TakeAudio() {
    for (;;) {
      const int r = avcodec_receive_frame(audio, frame);
      if (r == AVERROR(EAGAIN)) return true;
      if (r == AVERROR_EOF) {
        converter.Drain(&pendingAudio);
        Trim();
        return true;
      }
      if (r < 0) return false;
      const bool ok = converter.Convert(frame, &pendingAudio);
      av_frame_unref(frame);
      if (!ok) return false;
      Trim();
    }
  }
  // Bounds the queue to four seconds: 48000 Hz in stereo allows 384000 values. The newest samples
  // are cut and the oldest kept, in whole sample frames, and the log line appears once per file.
  void Trim() {
    const size_t most = size_t(converter.Rate()) * converter.Channels() * 4;
    if (pendingAudio.size() <= most) return;
    if (!audioTrimmed) Log("Media: the sound of %s runs ahead of its pictures; some is lost\n", name.c_str());
    audioTrimmed = true;
    pendingAudio.resize(most);
  }

  FileInput input;  // closed after `format`
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  int width = 0, height = 0;
  double frameDuration = 0.04;
  double timeBase = 0;
  // Time stamp of the stream's start in units of `timeBase`; NextFrame subtracts it so that the
  // times begin near 0.
  int64_t startTime = 0;
  // Pictures received so far, the clock for those without a time stamp.
  int64_t frames = 0;
  bool inputDone = false;
  bool audioTrimmed = false;
  SoundConverter converter;
  std::vector<int16_t> pendingAudio;
  std::string name;
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::Close() {
  impl_.reset();
}

int VideoDecoder::Width() const {
  return impl_ ? impl_->width : 0;
}
int VideoDecoder::Height() const {
  return impl_ ? impl_->height : 0;
}
double VideoDecoder::FrameDuration() const {
  return impl_ ? impl_->frameDuration : 0.04;
}
bool VideoDecoder::HasAudio() const {
  return impl_ && impl_->audio;
}
uint32_t VideoDecoder::AudioChannels() const {
  return HasAudio() ? impl_->converter.Channels() : 0;
}
uint32_t VideoDecoder::AudioRate() const {
  return HasAudio() ? impl_->converter.Rate() : 0;
}

// The reference points into the decoder's state and ends with Close or the next Open. A closed
// decoder gives a shared vector, emptied at each call so that nothing a caller put there shows up
// again.
std::vector<int16_t>& VideoDecoder::PendingAudio() {
  static std::vector<int16_t> none;
  none.clear();
  return impl_ ? impl_->pendingAudio : none;
}

bool VideoDecoder::Open(std::string_view path) {
  Close();
  auto d = std::make_unique<Impl>();
  d->format = OpenLocalFile(d->input, path, kVideoFormats, "video");
  return d->format && Start(std::move(d), path);
}

bool VideoDecoder::Open(File file, std::string_view name) {
  Close();
  auto d = std::make_unique<Impl>();
  d->format = OpenInput(d->input, std::move(file), name, kVideoFormats, "video");
  return d->format && Start(std::move(d), name);
}

bool VideoDecoder::Start(std::unique_ptr<Impl> d, std::string_view path) {
  d->name = Quoted(path);
  d->videoStream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d->videoStream >= 0) d->video = OpenDecoder(d->format->streams[d->videoStream]);
  d->packet = av_packet_alloc();
  d->frame = av_frame_alloc();
  if (!d->video || !d->packet || !d->frame) {
    Log("Media: video %s holds no picture that can be decoded\n", d->name.c_str());
    return false;
  }
  // The size is fixed here for the whole video: callers size their pixel buffer by it, and later
  // pictures are scaled to it.
  d->width = d->video->width;
  d->height = d->video->height;
  if (d->width <= 0 || d->height <= 0 || d->width > kMaxSide || d->height > kMaxSide) {
    Log("Media: video %s has a picture of %d x %d, which cannot be shown\n", d->name.c_str(), d->width,
        d->height);
    return false;
  }
  const AVStream* vs = d->format->streams[d->videoStream];
  AVRational rate = vs->avg_frame_rate;
  // Falls back on FFmpeg's estimated base rate when the container yields no average.
  if (rate.num <= 0 || rate.den <= 0) rate = vs->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    const double duration = av_q2d(av_inv_q(rate));
    // 30000/1001 pictures a second give about 0.0334 s, which is taken. A rate of 10000 would give
    // 0.0001 s, which is out of range, so the default of 0.04 stays.
    if (duration > 0.001 && duration < 1.0) d->frameDuration = duration;
  }
  d->timeBase = av_q2d(vs->time_base);
  d->startTime = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
  // Naming the video stream as related makes FFmpeg prefer sound of the same program in files that
  // hold several.
  d->audioStream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, d->videoStream, nullptr, 0);
  if (d->audioStream >= 0) d->audio = OpenDecoder(d->format->streams[d->audioStream]);
  // Sound is optional: when it cannot be used, the codec is freed and its pointer nulled, HasAudio
  // turns false and the video plays silently.
  if (d->audio && (d->audio->ch_layout.nb_channels <= 0 || d->audio->sample_rate <= 0))
    avcodec_free_context(&d->audio);
  if (d->audio) d->converter.Choose(d->audio->ch_layout.nb_channels, d->audio->sample_rate);
  impl_ = std::move(d);
  return true;
}

// Needs room for Height() rows of `pitch` bytes. Packets are fed until the video codec gives out a
// picture; sound packets between them go through TakeAudio into `pendingAudio`.
ReadResult VideoDecoder::NextFrame(uint8_t* pixels, uint32_t pitch, double* seconds) {
  if (!impl_) return ReadResult::kError;
  Impl& d = *impl_;
  for (;;) {
    int r = avcodec_receive_frame(d.video, d.frame);
    if (r == 0) {
      const AVFrame* f = d.frame;
      // Reuses the scaler while its parameters stay the same and makes a new one when the stream
      // changes size or pixel format midway. The target stays the size found by Open.
      d.scaler = sws_getCachedContext(d.scaler, f->width, f->height, AVPixelFormat(f->format), d.width,
                                      d.height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
      int done = -1;
      if (d.scaler) {
        // BGR0 is a packed format, so only the first plane and pitch are used.
        uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        const int pitches[4] = {int(pitch), 0, 0, 0};
        done = sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, pitches);
      }
      // With a time base of 1/1000 and a start of 80, a stamp of 120 means 0.04 s. Without a stamp
      // the count decides: the eleventh picture, after 10 others, at 0.04 s each comes at 0.4 s.
      const int64_t stamp = f->best_effort_timestamp;
      *seconds = stamp == AV_NOPTS_VALUE || d.timeBase <= 0 ? double(d.frames) * d.frameDuration
                                                            : double(stamp - d.startTime) * d.timeBase;
      ++d.frames;
      av_frame_unref(d.frame);
      if (done <= 0) {
        Log("Media: a picture of %s cannot be converted\n", d.name.c_str());
        return ReadResult::kError;
      }
      return ReadResult::kData;
    }
    if (r == AVERROR_EOF) return ReadResult::kEnd;
    if (r != AVERROR(EAGAIN)) {
      Log("Media: %s is damaged (%s)\n", d.name.c_str(), ErrorText(r).c_str());
      return ReadResult::kError;
    }
    // The flushed codec has nothing more to give, and there is no input left to feed it.
    if (d.inputDone) return ReadResult::kEnd;
    r = av_read_frame(d.format, d.packet);
    if (r == AVERROR_EOF) {
      // Both codecs are flushed at the end of the file. The remaining pictures come out one per
      // call, but the remaining sound is taken at once, since no later packet would lead to
      // TakeAudio.
      avcodec_send_packet(d.video, nullptr);
      if (d.audio) {
        avcodec_send_packet(d.audio, nullptr);
        if (!d.TakeAudio()) {
          Log("Media: the sound of %s is damaged\n", d.name.c_str());
          return ReadResult::kError;
        }
      }
      d.inputDone = true;
      continue;
    }
    if (r < 0) {
      Log("Media: %s cannot be read on (%s)\n", d.name.c_str(), ErrorText(r).c_str());
      return ReadResult::kError;
    }
    bool ok = true;
    if (d.packet->stream_index == d.videoStream) {
      r = avcodec_send_packet(d.video, d.packet);
      ok = r >= 0 || r == AVERROR(EAGAIN);
    } else if (d.audio && d.packet->stream_index == d.audioStream) {
      r = avcodec_send_packet(d.audio, d.packet);
      ok = (r >= 0 || r == AVERROR(EAGAIN)) && d.TakeAudio();
    }
    // Released before the check, so that the packet is let go on the error path too.
    av_packet_unref(d.packet);
    if (!ok) {
      Log("Media: %s is damaged\n", d.name.c_str());
      return ReadResult::kError;
    }
  }
}

}  // namespace platform::media
