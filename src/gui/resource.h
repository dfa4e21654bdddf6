#pragma once

#include <cstdint>
#include <vector>

#include "platform/fs.h"
#include "platform/gfx/gfx.h"
#include "platform/sound.h"

// GUI resources: every picture, sound, font and video of the GUI is a
// reference-counted resource that the resource manager loads on the first
// request and hands out again for later requests of the same file (keyed by
// type and file name, without folders, in any letter case).
//
// Ownership: whoever obtains a resource holds one reference and lets go with
// ReleaseResource, which deletes it at 0 or less. An element that stores a
// resource adds one reference and releases it when it lets go.
//
// Load failures (missing file, bad header, unsupported format, short read,
// failed device call) end in null; the element that wanted the resource
// draws or plays nothing. A file that exists but cannot be used is logged.

namespace QorGui {

class GuiContext;
class RscManager_DX9;

// ---- Resources -------------------------------------------------------------------

class Resource {
 public:
  static constexpr int kNameSize = 64;

  Resource() = default;
  // Unlinks the resource from its manager's list.
  virtual ~Resource();
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // "RscImage", "RscSound", "RscFont" or "RscVideo".
  virtual const char* GetTypeName() const = 0;

  // name := type name + "::" + file name. A name that does not fit 63
  // characters is kept cut short and the resource is never found by Find,
  // so two long names can never be taken for each other.
  void SetName(const char* fileName);
  void AddRef() { ++refCount; }

  RscManager_DX9* manager = nullptr;  // null while unlinked
  Resource* next = nullptr;           // older
  Resource* previous = nullptr;       // newer
  char name[kNameSize] = {};
  int32_t refCount = 1;
  bool findable = false;  // the whole name fits
};

// Drops one reference; deletes the resource at 0 or less. Null is ignored.
void ReleaseResource(Resource* resource);

// ---- File access -------------------------------------------------------------------

// The GUI's own file access.
class IFileReader {
 public:
  virtual ~IFileReader() = default;
  // Opens a file for binary reading (closing one that is open first).
  virtual bool Open(const char* path) = 0;
  virtual bool IsOpen() const = 0;
  // Bytes read; 0 when no file is open or at its end.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  // Moves forward from the current position.
  virtual void Skip(uint64_t count) = 0;
  virtual void Close() = 0;
  // Bytes left after the position: a header that claims more is refused
  // before anything is allocated for it.
  virtual uint64_t Remaining() const = 0;
};

// Files of the game tree (game paths: '\' separators, any letter case).
class FileReader : public IFileReader {
 public:
  FileReader() = default;
  explicit FileReader(const char* path) { Open(path); }
  bool Open(const char* path) override;
  bool IsOpen() const override { return file_.IsOpen(); }
  uint32_t Read(void* buffer, uint32_t count) override;
  void Skip(uint64_t count) override;
  void Close() override { file_.Close(); }
  uint64_t Remaining() const override;

 private:
  platform::File file_;
};

// ---- Decoded images and sounds -------------------------------------------------------

// What a decoded resource held in memory feeds.
class IMemResource {
 public:
  virtual ~IMemResource() = default;
  virtual const char* GetTypeName() const = 0;
};

// Image pixel formats.
constexpr uint32_t kImageArgb32 = 1;         // A8R8G8B8
constexpr uint32_t kImageXrgb32 = 2;         // X8R8G8B8
constexpr uint32_t kImageXrgb16 = 3;         // X1R5G5B5
constexpr uint32_t kImageAlpha8 = 4;         // A8, drawn in the vertex colour
constexpr uint32_t kImageDxt1 = 0x31545844;  // 'DXT1'
constexpr uint32_t kImageDxt5 = 0x35545844;  // 'DXT5'

class ImageLoader : public IMemResource {
 public:
  const char* GetTypeName() const override { return "RscImage"; }
  uint32_t width = 0, height = 0;
  uint32_t bytesPerPixel = 0;
  uint32_t pitch = 0;           // bytes per row (per row of 4 x 4 blocks for DXT)
  std::vector<uint8_t> pixels;  // rows from the top
  uint32_t format = 0;          // 0: no image
};

// Uncompressed TGA files: true colour (type 2) or grey (type 3), 8, 16, 24
// or 32 bits, either row order, no right-to-left or interleaved storage.
// Kept top row first; 24-bit texels widen to 32 bits with alpha 255, 16-bit
// ones get their top bit set. Anything else, or a file shorter than its
// header says, leaves format 0.
class TgaLoader : public ImageLoader {
 public:
  explicit TgaLoader(IFileReader* reader);
};

class SoundLoader : public IMemResource {
 public:
  const char* GetTypeName() const override { return "RscSound"; }
  uint32_t frames = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint32_t samplesPerSecond = 0;
  std::vector<uint8_t> samples;  // empty: no sound
};

// RIFF WAVE files with PCM samples of 8 or 16 bits, mono or stereo; other
// chunks are skipped. A "data" chunk longer than the file gives no sound.
class WaveLoader : public SoundLoader {
 public:
  explicit WaveLoader(IFileReader* reader);
};

// ---- Images, sounds, videos ------------------------------------------------------------

class Rsc_Image : public Resource {
 public:
  const char* GetTypeName() const override { return "RscImage"; }
  int32_t width = 0, height = 0;
  bool hasColour = false;  // false: an alpha-only image, coloured by the vertex colour
};

// An image in a managed-pool texture of one level (it survives a reset).
class Rsc_Image_DX9 : public Rsc_Image {
 public:
  Rsc_Image_DX9(platform::gfx::Device* device, const ImageLoader& loader);
  ~Rsc_Image_DX9() override;
  platform::gfx::Texture* texture = nullptr;  // null: unusable
};

class Rsc_Sound : public Resource {
 public:
  const char* GetTypeName() const override { return "RscSound"; }
  // The base does nothing; a sound with a buffer implements them.
  virtual void Update() {}
  virtual void Play(bool /*loop*/) {}
  virtual void Stop() {}
  virtual void SetPosition(float /*seconds*/) {}
  virtual void SetVolume(float /*volume*/) {}

  Rsc_Sound* nextPlaying = nullptr;  // the context's playing list
  int32_t state = 0;                 // 0 stopped, 1 playing once, 2 looping
  float length = 0;                  // seconds
  float position = 0;                // seconds
  float volume = 1.0f;
};

// A sound in a buffer of the program's sound object (volume control only).
// Without a sound object (sound switched off) there is no buffer and the
// manager refuses the sound: the GUI plays nothing.
class Rsc_Sound_DX9 : public Rsc_Sound {
 public:
  Rsc_Sound_DX9(const SoundLoader& loader, platform::sound::DirectSound8* sound);
  // Stops and releases the buffer.
  ~Rsc_Sound_DX9() override;
  bool HasBuffer() const { return buffer != nullptr; }

  // The playing state and position from the buffer.
  void Update() override;
  // From the start; a sound not yet in the context's playing list goes there
  // with one more reference (let go by ReleaseFinishedSounds).
  void Play(bool loop) override;
  void Stop() override;
  // Wrapped into [0, length), to the nearest sample frame.
  void SetPosition(float seconds) override;
  // 0..1 as hundredths of a decibel: floor(1000 x log10(v^2)), at least
  // -10000 (v below 0.000001 is silence).
  void SetVolume(float v) override;

  platform::sound::SoundBuffer* buffer = nullptr;
  uint32_t bytesPerSecond = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t blockAlign = 0;
};

// What LockPlanes hands out: the Y, U and V rows and their pitches in bytes.
struct VideoPlaneLock {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int32_t yPitch = 0, uPitch = 0, vPitch = 0;
};

// What LockAudio hands out: the span of the sound ring, in two regions when
// it wraps round the ring's end.
struct VideoAudioLock {
  void* first = nullptr;
  uint32_t firstBytes = 0;
  void* second = nullptr;
  uint32_t secondBytes = 0;
};

// The video interface and the fields every kind of video shares. Videos are
// never shared: each request opens a new one (gui/video_theora.h).
class Rsc_Video : public Resource {
 public:
  const char* GetTypeName() const override { return "RscVideo"; }
  // Once a frame from the playing list: the clock, then the decoding.
  virtual void Update() = 0;
  // Moves the time field on.
  virtual void GetTime() = 0;
  virtual bool LockPlanes(VideoPlaneLock* lock) = 0;
  virtual void UnlockPlanes(VideoPlaneLock* lock) = 0;
  virtual bool LockAudio(VideoAudioLock* lock, uint32_t bytes) = 0;
  virtual void UnlockAudio(VideoAudioLock* lock) = 0;
  virtual void Play() {}
  virtual void Stop() {}
  virtual void Reserved(int32_t /*value*/) {}
  virtual void SetVolume(float /*volume*/) {}
  // Kind 0: the video itself; 1 its Theora part, 2 its drawable part (the
  // plane textures), 3 the whole Theora video. False (and `out` unchanged)
  // for a kind the video lacks.
  virtual bool QueryVideo(int kind, void** out);

  Rsc_Video* nextPlaying = nullptr;  // the context's playing list
  int32_t hasVideo = 0, hasAudio = 0;
  int32_t playing = 0;  // 1 while playing
  int32_t pictureWidth = 0, pictureHeight = 0;
  int32_t bitsPerSample = 0, channels = 0, sampleRate = 0;
  float time = 0;  // the clock, seconds
  float volume = 1.0f;
};

// 0..1 as hundredths of a decibel: floor(1000 x log10(v^2)), at least -10000;
// v below 0.000001 is silence. *stored gets what the resource keeps (0 for
// silence, v limited to 1 otherwise).
int32_t LinearToBufferVolume(float v, float* stored);

// ---- The manager --------------------------------------------------------------------------

class IResourceManager {
 public:
  virtual ~IResourceManager() = default;
  // A resource with one reference for the caller, or null.
  virtual class Resource* GetResource(const char* path, const char* extension);
  virtual class Resource* CreateFromMemory(IMemResource* loader);

  GuiContext* context = nullptr;
};

class RscManager_DX9 : public IResourceManager {
 public:
  static constexpr int kPathSize = 260;

  // Takes the program's graphics device and sound object.
  RscManager_DX9();
  // Leaves the resources alive, no longer linked to a manager.
  ~RscManager_DX9() override;

  // The kind is `extension` when given, else the file's extension: "tga"
  // image, "wav" sound, "btf" bitmap font, "vtf" vector font, "ogv" video
  // (any case); others answer null. A loaded resource of the kind and file
  // name comes back with one more reference; otherwise the file is loaded
  // from the base folder.
  Resource* GetResource(const char* path, const char* extension) override;
  // "RscImage" and "RscSound" loaders; the resource is named "<mem>" and
  // never found by file name.
  Resource* CreateFromMemory(IMemResource* loader) override;
  // A backslash is appended when missing. False (and the folder unchanged)
  // when it does not fit.
  bool SetBaseFolder(const char* folder);

  Resource* oldest = nullptr;
  Resource* newest = nullptr;
  platform::gfx::Device* device = nullptr;
  platform::sound::DirectSound8* sound = nullptr;
  char baseFolder[kPathSize] = {};
};

// A resource of the type and file name that is loaded already, with one
// more reference; null when there is none.
Resource* Find(RscManager_DX9* manager, const char* fileName, const char* typeName);
// Puts an unlinked resource at the newest end of the manager's list.
void Link(RscManager_DX9* manager, Resource* resource);

}  // namespace QorGui
