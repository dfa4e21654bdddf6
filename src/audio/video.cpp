#include "audio/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/input.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/gfx/gfx.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "state/views.h"

namespace gfx = platform::gfx;
namespace snd = platform::sound;
using platform::gfx::FAILED;
using platform::media::ReadResult;

VideoHooks g_VideoHooks;
VideoPlaybackStats g_LastVideoStats;

bool IsWideVideo(int width, int height) {
  return width > 0 && (16 * height + width / 2) / width == 9;
}

VideoPlacement PlaceVideo(int width, int height, float displayAspect) {
  const float video = IsWideVideo(width, height) ? 16.0f / 9.0f : 4.0f / 3.0f;
  VideoPlacement p;
  if (displayAspect > video) {
    p.left = (1.0f - video / displayAspect) * 0.5f;
    p.right = 1.0f - p.left;
  } else if (video > displayAspect) {
    p.top = (1.0f - displayAspect / video) * 0.5f;
    p.bottom = 1.0f - p.top;
  }
  return p;
}

namespace {

constexpr double kMostJump = 1.0;  // seconds

void PumpAllMessages() {
  while (PumpOneMessage()) {
  }
}

// A black frame.
void ShowBlack(gfx::Device* device) {
  if (g_VideoHooks.beginFrame) g_VideoHooks.beginFrame();
  device->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  if (g_VideoHooks.endFrame) g_VideoHooks.endFrame();
}

// The player asked to skip: any key, or a new press of the "any button" bit
// on a present port.
bool SkipPressed() {
  if (KeyboardMessages.KeyEvent) return true;
  for (int p = 1; p <= kInputPorts; ++p) {
    const PlayerInputRecord& r = PlayerInput[p];
    if (r.present && (r.actions & kActionBitAnyButton) && (r.actionsChanged & kActionBitAnyButton))
      return true;
  }
  return false;
}

// The video's sound: a looping buffer of a second on the sound object,
// written behind its play cursor as the decoder delivers.
class VideoSound {
 public:
  ~VideoSound() {
    if (buffer_) {
      buffer_->Stop();
      buffer_->Release();
    }
  }

  bool Create(uint32_t channels, uint32_t rate) {
    if (!g_DirectSound || channels == 0 || rate == 0) return false;
    format_.formatTag = snd::WAVE_FORMAT_PCM;
    format_.channels = uint16_t(channels);
    format_.samplesPerSec = rate;
    format_.bitsPerSample = 16;
    format_.blockAlign = uint16_t(channels * 2);
    format_.avgBytesPerSec = rate * format_.blockAlign;
    ring_ = format_.avgBytesPerSec;
    snd::BufferDesc desc;
    desc.size = 36;
    desc.flags = snd::DSBCAPS_CTRLVOLUME | snd::DSBCAPS_GETCURRENTPOSITION2;
    desc.bufferBytes = ring_;
    desc.format = &format_;
    if (g_DirectSound->CreateSoundBuffer(desc, &buffer_) != snd::DS_OK) buffer_ = nullptr;
    if (!buffer_) return false;
    void *p1, *p2;
    uint32_t n1, n2;
    if (buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, snd::DSBLOCK_ENTIREBUFFER) == snd::DS_OK) {
      std::memset(p1, 0, n1);
      if (p2) std::memset(p2, 0, n2);
      buffer_->Unlock(p1, n1, p2, n2);
    }
    return true;
  }

  // Moves as much of `pending` into the ring as it has room for.
  void Feed(std::vector<int16_t>& pending) {
    if (!buffer_ || pending.empty()) return;
    uint32_t play = 0, write = 0;
    buffer_->GetCurrentPosition(&play, &write);
    const uint64_t k = written_ % ring_;
    uint64_t played = written_ - k + play;
    if (play > k) played -= std::min<uint64_t>(played, ring_);
    played = std::min(played, written_);
    const uint64_t room = ring_ - (written_ - played);
    uint32_t bytes = uint32_t(std::min<uint64_t>(room, pending.size() * 2));
    bytes -= bytes % format_.blockAlign;
    if (bytes == 0) return;
    void *p1, *p2;
    uint32_t n1, n2;
    if (buffer_->Lock(uint32_t(k), bytes, &p1, &n1, &p2, &n2, 0) != snd::DS_OK) return;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pending.data());
    std::memcpy(p1, src, n1);
    if (p2) std::memcpy(p2, src + n1, n2);
    buffer_->Unlock(p1, n1, p2, n2);
    written_ += n1 + n2;
    pending.erase(pending.begin(), pending.begin() + long((n1 + n2) / 2));
  }

  void Play() {
    if (buffer_ && !playing_) buffer_->Play(0, 0, snd::DSBPLAY_LOOPING);
    playing_ = true;
  }

 private:
  snd::SoundBuffer* buffer_ = nullptr;
  snd::WaveFormat format_;
  uint32_t ring_ = 0;
  uint64_t written_ = 0;
  bool playing_ = false;
};

struct QuadVertex {
  float x, y, z, rhw;
  float u, v;
};

// Everything one call holds, released in reverse order.
struct Playback {
  ~Playback() {
    for (gfx::Texture*& t : textures)
      if (t) t->Release();
  }
  platform::media::VideoDecoder decoder;
  std::vector<uint8_t> surface;  // the decoded picture, X8R8G8B8
  gfx::Texture* textures[2] = {};
  uint32_t textureWidth = 0, textureHeight = 0;
  bool dynamic = false;
  VideoSound sound;
};

bool CreateTextures(gfx::Device* device, Playback& p, int w, int h) {
  gfx::D3DCAPS9 caps{};
  device->GetDeviceCaps(&caps);
  p.textureWidth = uint32_t(w);
  p.textureHeight = uint32_t(h);
  if ((caps.TextureCaps & gfx::D3DPTEXTURECAPS_POW2) && g_VideoHooks.nextPowerOfTwo) {
    p.textureWidth = g_VideoHooks.nextPowerOfTwo(p.textureWidth);
    p.textureHeight = g_VideoHooks.nextPowerOfTwo(p.textureHeight);
  }
  p.dynamic = (caps.Caps2 & gfx::D3DCAPS2_DYNAMICTEXTURES) != 0;
  for (gfx::Texture*& t : p.textures)
    if (FAILED(device->CreateTexture(p.textureWidth, p.textureHeight, 1,
                                     p.dynamic ? gfx::D3DUSAGE_DYNAMIC : 0, gfx::D3DFMT_X8R8G8B8,
                                     p.dynamic ? gfx::D3DPOOL_DEFAULT : gfx::D3DPOOL_MANAGED, &t))) {
      t = nullptr;
      return false;
    }
  return true;
}

void CopyToTexture(gfx::Texture* texture, const Playback& p, int w, int h) {
  gfx::D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, p.dynamic ? gfx::D3DLOCK_DISCARD : 0))) return;
  const size_t row = size_t(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                p.surface.data() + y * row, row);
  texture->UnlockRect(0);
}

void DrawFrame(gfx::Device* device, gfx::Texture* texture, const Playback& p, int w, int h) {
  const float aspect = g_VideoHooks.displayAspect ? g_VideoHooks.displayAspect() : 4.0f / 3.0f;
  const VideoPlacement place = PlaceVideo(w, h, aspect);
  const float sw = Views[0].ScreenW, sh = Views[0].ScreenH;
  const float x0 = place.left * sw - 0.5f, x1 = place.right * sw - 0.5f;
  const float y0 = place.top * sh - 0.5f, y1 = place.bottom * sh - 0.5f;
  const float u1 = float(w) / float(p.textureWidth), v1 = float(h) / float(p.textureHeight);
  const QuadVertex fan[4] = {
      {x0, y0, 0, 1, 0, 0}, {x1, y0, 0, 1, u1, 0}, {x1, y1, 0, 1, u1, v1}, {x0, y1, 0, 1, 0, v1}};
  if (g_VideoHooks.beginFrame) g_VideoHooks.beginFrame();
  device->Clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  device->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1);
  device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
  device->SetRenderState(gfx::D3DRS_ZENABLE, 0);
  device->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
  device->SetRenderState(gfx::D3DRS_LIGHTING, 0);
  device->SetRenderState(gfx::D3DRS_SPECULARENABLE, 0);
  device->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
  device->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
  device->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
  device->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
  device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
  device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
  device->SetTexture(0, texture);
  device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLEFAN, 2, fan, sizeof(QuadVertex));
  device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
  device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
  device->SetTexture(0, nullptr);
  if (g_VideoHooks.endFrame) g_VideoHooks.endFrame();
}

double Now() {
  const int64_t frequency = platform::QueryPerformanceFrequency();
  return frequency > 0 ? double(platform::QueryPerformanceCounter()) / double(frequency) : 0.0;
}

}  // namespace

bool PlayVideo(const char* file) {
  g_LastVideoStats = VideoPlaybackStats{};
  if (!PlayVideos) return false;
  gfx::Device* device = g_VideoHooks.device ? g_VideoHooks.device() : nullptr;
  if (!device || !file) return false;
  // 2. A black frame while the video opens.
  ShowBlack(device);
  PumpAllMessages();

  // 3. to 6. The decoder, the surface and the two textures.
  char path[260];
  std::snprintf(path, sizeof path, "%s", file);
  if (!ReplaceExtension("WMV", path, sizeof path)) return false;
  auto p = std::make_unique<Playback>();
  // A video of the game folder is never read through a link out of it (the
  // refusal has its line).
  platform::File opened = OpenGameFolderFile(path);
  if (!opened || !p->decoder.Open(std::move(opened), path)) {
    DebugLog("PlayVideo: \"%s\" cannot be played\n", platform::ResolvePath(path).c_str());
    return false;
  }
  const int w = p->decoder.Width(), h = p->decoder.Height();
  p->surface.assign(size_t(w) * size_t(h) * 4, 0);
  if (!CreateTextures(device, *p, w, h)) {
    DebugLog("PlayVideo: no textures for \"%s\" (%d x %d)\n", platform::ResolvePath(path).c_str(), w, h);
    return false;
  }
  if (p->decoder.HasAudio()) p->sound.Create(p->decoder.AudioChannels(), p->decoder.AudioRate());

  // 7. Running.
  PumpAllMessages();
  bool result = true;
  bool skipped = false;
  bool damaged = false;
  const double frameDuration = p->decoder.FrameDuration();
  double start = 0;
  bool started = false;
  int front = 0;
  while (!g_QuitGame.load()) {
    // a. The device lost: the video ends.
    if (device->TestCooperativeLevel() != gfx::D3D_OK) {
      DebugLog("PlayVideo: the device was lost during \"%s\"\n", platform::ResolvePath(path).c_str());
      result = false;
      break;
    }
    // b. A key or a button skips after this frame.
    PollInput(false);
    const int shown = g_LastVideoStats.framesShown;
    if (SkipPressed() || (g_VideoHooks.skipRequested && g_VideoHooks.skipRequested(shown))) skipped = true;
    // c. The next picture.
    double at = 0;
    const ReadResult r = p->decoder.NextFrame(p->surface.data(), uint32_t(w) * 4, &at);
    if (r != ReadResult::kData) {
      damaged = r == ReadResult::kError;
      break;
    }
    p->sound.Feed(p->decoder.PendingAudio());
    // Shown at its time: wait for it, or drop it when it is more than a
    // frame late. The first picture sets the start; so does a jump of more
    // than a second in the file's times (a damaged file must not stall the
    // game, nor leave every later picture late).
    const double now = Now();
    if (!started || std::fabs(start + at - now) > kMostJump) start = now - at;
    started = true;
    const double due = start + at;
    if (now < due) {
      const uint32_t ms = uint32_t(std::lround((due - now) * 1000.0));
      if (ms > 0) platform::Sleep(ms);
    } else if (now > due + frameDuration && !skipped) {
      ++g_LastVideoStats.framesDropped;
      continue;
    }
    // d. to f. Into the other texture and onto the screen.
    front ^= 1;
    CopyToTexture(p->textures[front], *p, w, h);
    DrawFrame(device, p->textures[front], *p, w, h);
    // The clock and the sound start once the first picture is up, so the
    // time its textures took to set up makes no later picture late.
    if (g_LastVideoStats.framesShown++ == 0) start = Now() - at;
    p->sound.Play();
    if (skipped) {
      result = false;
      break;
    }
  }
  DebugLog("PlayVideo: \"%s\" %s: %d frames shown, %d dropped\n", platform::ResolvePath(path).c_str(),
           skipped             ? "skipped"
           : damaged           ? "stopped at damage"
           : !result           ? "stopped"
           : g_QuitGame.load() ? "ended by quitting"
                               : "played",
           g_LastVideoStats.framesShown, g_LastVideoStats.framesDropped);
  return result;
}
