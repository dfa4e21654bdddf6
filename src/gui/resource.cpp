/*
 * Turns files or decoded data in memory into GUI resources and shares the loaded ones by reference
 * count. The manager picks a kind from the extension, searches its list for a match, and otherwise
 * has a loader decode the file into plain pixels or samples, which the resource's constructor
 * copies into a texture or sound buffer. Constructors report failure by leaving a field empty
 * (format 0, no samples, null texture or buffer), so a finished object is tested before it is
 * named and linked. The list runs from newest to oldest through `next`, and a resource takes
 * itself out when destroyed.
 */
#include "gui/resource.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/mixer.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/video_theora.h"
#include "render/renderer.h"

namespace QorGui {

namespace gfx = platform::gfx;

namespace {

// "type::file" into `out`; false when it does not fit.
bool BuildName(char (&out)[Resource::kNameSize], const char* typeName, const char* fileName) {
  // snprintf returns the length the whole text needs, so a result of 64 or more means it was cut.
  // "RscImage::" takes 10 characters, which leaves 53 for the file name.
  const int n = std::snprintf(out, sizeof out, "%s::%s", typeName, fileName);
  return n >= 0 && n < int(sizeof out);
}

}  // namespace

// ---- Resource ------------------------------------------------------------------------------

Resource::~Resource() {
  // The neighbours are patched even without a manager, because a destroyed manager leaves its
  // resources chained to one another.
  if (next) next->previous = previous;
  if (previous) previous->next = next;
  if (manager) {
    // `previous` is the newer neighbour, so it becomes the oldest when the oldest goes; for the
    // newest end it is the other way round. With a single resource both ends become null.
    if (manager->oldest == this) manager->oldest = previous;
    if (manager->newest == this) manager->newest = next;
  }
}

// Asks the virtual GetTypeName, so it has to run on a finished object and not from a base class
// constructor.
void Resource::SetName(const char* fileName) {
  findable = BuildName(name, GetTypeName(), fileName ? fileName : "");
}

void ReleaseResource(Resource* resource) {
  if (resource && --resource->refCount <= 0) delete resource;
}

// ---- File reader -------------------------------------------------------------------------------

bool FileReader::Open(const char* path) {
  file_.Close();
  if (!path) return false;
  // Read with the game's own files: nothing through a link out of the game
  // folder (the refusal has its line).
  file_ = OpenGameFolderFile(path);
  return file_.IsOpen();
}

uint32_t FileReader::Read(void* buffer, uint32_t count) {
  uint32_t done = 0;
  if (!file_.IsOpen() || !buffer || count == 0) return 0;
  // The result of the call is not looked at; a failed or short read shows only in the returned
  // count, which callers compare with what they asked for.
  file_.Read(buffer, count, &done);
  return done;
}

void FileReader::Skip(uint64_t count) {
  // The seek offset is signed, so a larger count is limited before the cast; otherwise it would
  // turn negative and move backwards.
  if (file_.IsOpen() && count > 0)
    file_.Seek(int64_t(std::min<uint64_t>(count, INT64_MAX)), platform::SeekOrigin::kCurrent);
}

uint64_t FileReader::Remaining() const {
  if (!file_.IsOpen()) return 0;
  const int64_t size = file_.Size(), at = file_.Tell();
  // A position at or past the end, or a negative one, gives 0 instead of wrapping to a huge
  // unsigned count that would defeat the loaders' size checks.
  return size > at && at >= 0 ? uint64_t(size - at) : 0;
}

// ---- TGA images ---------------------------------------------------------------------------------

TgaLoader::TgaLoader(IFileReader* reader) {
  // Fields are filled only after the last row has been read, so an early return leaves format at 0
  // and no half-read image can be taken for a whole one.
  if (!reader || !reader->IsOpen()) return;
  uint8_t header[18];
  if (reader->Read(header, sizeof header) != sizeof header) return;
  const ByteReader h(header);
  const uint32_t idLength = h.U8(0), mapType = h.U8(1), type = h.U8(2);
  const uint32_t mapLength = h.U16(5), mapBits = h.U8(7);
  const uint32_t w = h.U16(12), ht = h.U16(14), bits = h.U8(16), descriptor = h.U8(17);
  if ((type != 2 && type != 3) || (descriptor & 0xD0)) return;
  uint32_t fmt, bpp;
  switch (bits) {
    case 8:
      fmt = kImageAlpha8, bpp = 1;
      break;
    case 16:
      fmt = kImageXrgb16, bpp = 2;
      break;
    case 24:
      fmt = kImageXrgb32, bpp = 4;
      break;
    case 32:
      fmt = kImageArgb32, bpp = 4;
      break;
    default:
      return;
  }
  reader->Skip(idLength);
  // A true colour file may still carry a colour map, which lies between the id text and the
  // texels. Entry sizes round up to whole bytes: 256 entries of 15 bits take 256 x 2 = 512 bytes.
  if (mapType == 1) reader->Skip(uint64_t(mapLength) * ((mapBits + 7) / 8));

  // A header that claims more texels than the file holds is refused before
  // anything is allocated for it.
  const uint32_t fileBpp = bits / 8;
  // Kept in 64 bits because the header allows 65535 x 65535 texels of 4 bytes, about 17 thousand
  // million bytes, which would wrap in 32 bits and pass the check below.
  const uint64_t rowBytes = uint64_t(w) * fileBpp;
  if (rowBytes * ht > reader->Remaining()) return;

  const bool topFirst = descriptor & 0x20;
  const uint32_t rowPitch = w * bpp;
  std::vector<uint8_t> data(size_t(rowPitch) * ht);
  // Only 24-bit rows need this scratch space, since they grow from 3 to 4 bytes a texel; other
  // depths are read straight into place.
  std::vector<uint8_t> row(bits == 24 ? rowBytes : 0);
  for (uint32_t r = 0; r < ht; ++r) {
    // Bottom-first files are turned over while reading: with 4 rows, the first one stored goes to
    // row 3 and the last to row 0.
    uint8_t* dst = data.data() + size_t(topFirst ? r : ht - 1 - r) * rowPitch;
    if (bits == 24) {
      if (reader->Read(row.data(), uint32_t(rowBytes)) != rowBytes) return;
      for (uint32_t x = 0; x < w; ++x) {
        dst[x * 4 + 0] = row[x * 3 + 0];
        dst[x * 4 + 1] = row[x * 3 + 1];
        dst[x * 4 + 2] = row[x * 3 + 2];
        dst[x * 4 + 3] = 255;
      }
    } else {
      if (reader->Read(dst, rowPitch) != rowPitch) return;
      // The top bit lies in the second byte of each texel, hence the odd offsets.
      if (bits == 16)
        for (uint32_t x = 0; x < w; ++x) dst[x * 2 + 1] |= 0x80;
    }
  }
  width = w;
  height = ht;
  bytesPerPixel = bpp;
  pitch = rowPitch;
  pixels = std::move(data);
  format = fmt;
}

// ---- WAV sounds ---------------------------------------------------------------------------------

WaveLoader::WaveLoader(IFileReader* reader) {
  if (!reader || !reader->IsOpen()) return;
  uint8_t h[12];
  if (reader->Read(h, sizeof h) != sizeof h) return;
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return;
  // The RIFF size counts everything after its own field, including the 4 bytes of "WAVE" already
  // read. It is signed so that a size that is too small ends the loop instead of wrapping.
  int64_t remaining = int64_t(ByteReader(h).U32(4)) - 4;
  bool haveFormat = false, haveData = false;
  uint32_t blockAlign = 0;
  while (remaining > 7) {
    uint8_t c[8];
    if (reader->Read(c, sizeof c) != sizeof c) break;
    remaining -= 8;
    const uint32_t chunkSize = ByteReader(c).U32(4);
    // Chunks are padded to an even length and the pad byte is not in the size: a chunk of 5 bytes
    // takes up 6. The sum is 64-bit so that the largest size cannot wrap to 0.
    const uint64_t rounded = uint64_t(chunkSize) + (chunkSize & 1);
    uint64_t used = 0;
    if (std::memcmp(c, "fmt ", 4) == 0) {
      // A format chunk shorter than its 16 bytes would read into the next
      // chunk: the file is refused.
      if (haveFormat || chunkSize < 16) break;
      uint8_t format[16];
      if (reader->Read(format, sizeof format) != sizeof format) break;
      used = 16;
      const ByteReader f(format);
      const uint32_t tag = f.U16(0), ch = f.U16(2), rate = f.U32(4), byteRate = f.U32(8);
      const uint32_t align = f.U16(12), bits = f.U16(14);
      // Besides limiting the formats, this guarantees a block size of at least 1, which the
      // division in the "data" branch relies on. Stereo 16-bit sound at 22050 Hz must state a
      // block of 4 and 88200 bytes a second.
      if (tag != 1 || rate == 0 || (bits != 8 && bits != 16) || (ch != 1 && ch != 2) ||
          align != ch * bits / 8 || uint64_t(byteRate) != uint64_t(rate) * align)
        break;
      haveFormat = true;
      channels = ch;
      bitsPerSample = bits;
      samplesPerSecond = rate;
      blockAlign = align;
    } else if (std::memcmp(c, "data", 4) == 0 && haveFormat && !haveData) {
      // Only whole sample frames are kept: 10 bytes with a block of 4 give 2 frames and 8 bytes,
      // and the last 2 are skipped below.
      const uint32_t count = chunkSize / blockAlign;
      const uint64_t bytes = uint64_t(count) * blockAlign;
      // Samples beyond the end of the file: refused, never allocated.
      if (bytes > reader->Remaining()) break;
      samples.resize(size_t(bytes));
      if (bytes > 0 && reader->Read(samples.data(), uint32_t(bytes)) != bytes) {
        samples.clear();
        break;
      }
      used = bytes;
      frames = count;
      haveData = true;
    }
    // Steps over whatever the branches left unread, such as the 2 extra bytes of an 18-byte format
    // chunk, the pad byte, or the whole of an unknown chunk. A "data" chunk ahead of the format,
    // or a second one, is passed over here too.
    if (rounded > used) reader->Skip(rounded - used);
    remaining -= int64_t(rounded);
  }
  if (samples.empty()) frames = 0;
}

// ---- Images ------------------------------------------------------------------------------------------

Rsc_Image_DX9::Rsc_Image_DX9(gfx::Device* device, const ImageLoader& loader) {
  // `texture` is set only once the pixels are in place, so each early return leaves it null and
  // the manager drops the object.
  gfx::D3DFORMAT fmt;
  uint32_t rows = loader.height;
  switch (loader.format) {
    case kImageArgb32:
      fmt = gfx::D3DFMT_A8R8G8B8;
      break;
    case kImageXrgb32:
      fmt = gfx::D3DFMT_X8R8G8B8;
      break;
    case kImageXrgb16:
      fmt = gfx::D3DFMT_X1R5G5B5;
      break;
    case kImageAlpha8:
      fmt = gfx::D3DFMT_A8;
      break;
    case kImageDxt1:
      fmt = gfx::D3DFMT_DXT1;
      // Block-compressed rows cover 4 texel rows, rounded up: a height of 6 has 2 block rows.
      // `rows` therefore counts rows of `pitch` bytes, not texel rows.
      rows = (loader.height + 3) / 4;
      break;
    case kImageDxt5:
      fmt = gfx::D3DFMT_DXT5;
      rows = (loader.height + 3) / 4;
      break;
    default:
      return;
  }
  if (!device || loader.width == 0 || loader.height == 0 ||
      uint64_t(loader.pitch) * rows > loader.pixels.size())
    return;
  gfx::Texture* t = nullptr;
  if (FAILED(device->CreateTexture(loader.width, loader.height, 1, 0, fmt, gfx::D3DPOOL_MANAGED, &t)) || !t)
    return;
  gfx::D3DLOCKED_RECT lr{};
  if (FAILED(t->LockRect(0, &lr, nullptr, 0)) || !lr.pBits) {
    t->Release();
    return;
  }
  // The texture may use a different row pitch from the image, so rows are copied one by one, and
  // the smaller pitch keeps the copy inside both.
  const uint32_t copy = std::min<uint32_t>(loader.pitch, uint32_t(lr.Pitch));
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(r) * uint32_t(lr.Pitch),
                loader.pixels.data() + size_t(r) * loader.pitch, copy);
  t->UnlockRect(0);
  texture = t;
  width = int32_t(loader.width);
  height = int32_t(loader.height);
  hasColour = loader.format != kImageAlpha8;
}

Rsc_Image_DX9::~Rsc_Image_DX9() {
  gfx::SafeRelease(texture);
}

// ---- Sounds and videos ---------------------------------------------------------------------------------

namespace snd = platform::sound;

// As with images, `buffer` is set last, and HasBuffer stays false after any failure. Sample data
// is copied into the buffer, so the loader can go afterwards.
Rsc_Sound_DX9::Rsc_Sound_DX9(const SoundLoader& loader, snd::DirectSound8* sound) {
  if (!sound || loader.samples.empty()) return;
  blockAlign = loader.bitsPerSample / 8 * loader.channels;
  samplesPerSecond = loader.samplesPerSecond;
  bytesPerSecond = samplesPerSecond * blockAlign;
  snd::WaveFormat format;
  format.formatTag = snd::WAVE_FORMAT_PCM;
  format.channels = uint16_t(loader.channels);
  format.samplesPerSec = samplesPerSecond;
  format.avgBytesPerSec = bytesPerSecond;
  format.blockAlign = uint16_t(blockAlign);
  format.bitsPerSample = uint16_t(loader.bitsPerSample);
  snd::BufferDesc desc;
  desc.flags = snd::DSBCAPS_CTRLVOLUME;
  desc.bufferBytes = uint32_t(loader.samples.size());
  desc.format = &format;
  snd::SoundBuffer* b = nullptr;
  if (sound->CreateSoundBuffer(desc, &b) != snd::DS_OK || !b) return;
  void* region = nullptr;
  void* second = nullptr;
  uint32_t bytes = 0, secondBytes = 0;
  // The entire-buffer flag makes the byte count of 0 irrelevant. A lock of the whole buffer from
  // offset 0 does not wrap, so only the first region is filled.
  if (b->Lock(0, 0, &region, &bytes, &second, &secondBytes, snd::DSBLOCK_ENTIREBUFFER) != snd::DS_OK ||
      !region) {
    b->Release();
    return;
  }
  std::memcpy(region, loader.samples.data(), std::min<size_t>(bytes, loader.samples.size()));
  b->Unlock(region, bytes, second, secondBytes);
  buffer = b;
  length = float(b->Bytes()) / float(bytesPerSecond);
}

Rsc_Sound_DX9::~Rsc_Sound_DX9() {
  if (!buffer) return;
  buffer->Stop();
  buffer->Release();
}

// Play sets `state` without asking the buffer; this is where the end of a sound that plays once is
// noticed, and its state and position go back to 0.
void Rsc_Sound_DX9::Update() {
  if (!buffer) return;
  uint32_t status = 0;
  buffer->GetStatus(&status);
  if (status & snd::DSBSTATUS_PLAYING) {
    state = status & snd::DSBSTATUS_LOOPING ? 2 : 1;
    uint32_t play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    position = float(play) / float(bytesPerSecond);
  } else if (state != 0) {
    state = 0;
    position = 0;
  }
}

// Playback starts before the context is looked at, so a sound without a manager or context is
// still heard but gets no place in the playing list.
void Rsc_Sound_DX9::Play(bool loop) {
  if (!buffer) return;
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  position = 0;
  state = loop ? 2 : 1;
  buffer->Play(0, 0, loop ? snd::DSBPLAY_LOOPING : 0);
  GuiContext* context = manager ? manager->context : nullptr;
  if (!context) return;
  // A restarted sound may still be in the list. Adding it again would break the chain through
  // `nextPlaying` and count a second reference for one entry.
  for (Rsc_Sound* s = context->firstPlayingSound; s; s = s->nextPlaying)
    if (s == this) return;
  nextPlaying = nullptr;
  if (context->lastPlayingSound)
    context->lastPlayingSound->nextPlaying = this;
  else
    context->firstPlayingSound = this;
  context->lastPlayingSound = this;
  // This reference belongs to the playing list. The destructor does not take the sound out of that
  // list, so without it the list could keep a pointer to a deleted sound.
  AddRef();
}

// Leaves the sound in the playing list, with the list's reference still held.
void Rsc_Sound_DX9::Stop() {
  if (!buffer) return;
  buffer->Stop();
  state = 0;
  position = 0;
}

void Rsc_Sound_DX9::SetPosition(float seconds) {
  if (!buffer || !(length > 0)) return;
  // Taking off whole lengths works in both directions: with a length of 2, 5 becomes 1 and -0.5
  // becomes 1.5.
  if (seconds < 0 || seconds >= length) seconds -= length * std::floor(seconds / length);
  const float sample = std::floor(0.5f + seconds * float(samplesPerSecond));
  position = sample / float(samplesPerSecond);
  // The offset is a whole number of frames, so playback cannot start in the middle of a sample or
  // on the wrong channel. With a block of 4, frame 100 is byte 400.
  buffer->SetCurrentPosition(uint32_t(sample) * blockAlign);
}

int32_t LinearToBufferVolume(float v, float* stored) {
  // Written as a negated comparison so that NaN counts as silence too, instead of reaching the
  // logarithm.
  if (!(v >= 0.000001f)) {
    *stored = 0;
    return snd::DSBVOLUME_MIN;
  }
  v = std::min(v, 1.0f);
  *stored = v;
  // For v = 0.5 this is floor(1000 x log10(0.25)) = -603, about 6 dB down; v = 1 gives 0. Very
  // small values fall below the minimum and are limited next: 0.000002 would give about -11398.
  const double attenuation = std::floor(1000.0 * std::log10(double(v) * double(v)));
  return int32_t(std::max(attenuation, double(snd::DSBVOLUME_MIN)));
}

void Rsc_Sound_DX9::SetVolume(float v) {
  if (!buffer) return;
  buffer->SetVolume(LinearToBufferVolume(v, &volume));
}

bool Rsc_Video::QueryVideo(int kind, void** out) {
  if (kind != 0 || !out) return false;
  *out = this;
  return true;
}

// ---- Managers -------------------------------------------------------------------------------------------

Resource* IResourceManager::GetResource(const char*, const char*) {
  return nullptr;
}

Resource* IResourceManager::CreateFromMemory(IMemResource*) {
  return nullptr;
}

RscManager_DX9::RscManager_DX9() : device(DeviceD3D), sound(g_DirectSound) {}

RscManager_DX9::~RscManager_DX9() {
  // Clears only the back pointers, so that a resource released later does not write to the
  // destroyed manager. The links between resources stay, and their destructors go on patching
  // them.
  for (Resource* r = newest; r; r = r->next) r->manager = nullptr;
}

bool RscManager_DX9::SetBaseFolder(const char* folder) {
  if (!folder) folder = "";
  const size_t n = std::strlen(folder);
  // An empty folder counts as already ended and stays empty, which leaves paths without any prefix
  // instead of starting them with a backslash.
  const bool slash = n == 0 || folder[n - 1] == '\\' || folder[n - 1] == '/';
  // Leaves room for the terminator: 258 characters without a closing separator still fit in 260,
  // while 259 do not.
  if (n + (slash ? 0 : 1) >= sizeof baseFolder) return false;
  std::memcpy(baseFolder, folder, n);
  if (!slash) baseFolder[n] = '\\';
  baseFolder[n + (slash ? 0 : 1)] = 0;
  return true;
}

namespace {

enum class Kind { kNone, kImage, kSound, kBitmapFont, kVectorFont, kVideo };

Kind KindOf(const char* ext) {
  struct Entry {
    const char* ext;
    Kind kind;
  };
  static constexpr Entry kKinds[] = {{"tga", Kind::kImage},
                                     {"wav", Kind::kSound},
                                     {"btf", Kind::kBitmapFont},
                                     {"vtf", Kind::kVectorFont},
                                     {"ogv", Kind::kVideo}};
  for (const Entry& e : kKinds)
    if (strcasecmp(ext, e.ext) == 0) return e.kind;
  return Kind::kNone;
}

// These names must match what the classes return from GetTypeName, since Find compares a key built
// from here with the name SetName made. Both font kinds share one name. The default also covers
// kNone, which GetResource turns away beforehand.
const char* TypeNameOf(Kind kind) {
  switch (kind) {
    case Kind::kImage:
      return "RscImage";
    case Kind::kSound:
      return "RscSound";
    case Kind::kBitmapFont:
    case Kind::kVectorFont:
      return "RscFont";
    default:
      return "RscVideo";
  }
}

// The static casts trust `kind` to be the one the object was created for; a wrong pairing would
// read another class's fields.
bool Usable(Resource* r, Kind kind) {
  switch (kind) {
    case Kind::kImage:
      return static_cast<Rsc_Image_DX9*>(r)->texture != nullptr;
    case Kind::kSound:
      return static_cast<Rsc_Sound_DX9*>(r)->HasBuffer();
    case Kind::kBitmapFont:
    case Kind::kVectorFont:
      return static_cast<Rsc_Font*>(r)->kind != Rsc_Font::kNotLoaded;
    case Kind::kVideo:
      return dynamic_cast<Rsc_Video_DX9*>(r) && dynamic_cast<Rsc_Video_DX9*>(r)->planes[0] != nullptr;
    default:
      return false;
  }
}

}  // namespace

Resource* RscManager_DX9::GetResource(const char* path, const char* extension) {
  if (!path) return nullptr;
  const char* fileName = path;
  // Only the part after the last separator becomes the key, so files of the same name in different
  // folders count as one resource, and the first one loaded answers for both.
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') fileName = p + 1;
  const char* dot = std::strrchr(fileName, '.');
  const Kind kind = KindOf(extension ? extension : dot ? dot + 1 : "");
  if (kind == Kind::kNone) return nullptr;
  if (kind != Kind::kVideo)
    if (Resource* found = Find(this, fileName, TypeNameOf(kind))) return found;

  char full[kPathSize];
  const int n = std::snprintf(full, sizeof full, "%s%s", baseFolder, path);
  if (n < 0 || n >= int(sizeof full)) return nullptr;
  FileReader reader(full);
  if (!reader.IsOpen()) {
    // A missing file is the caller's to report; one that is there and
    // cannot be opened (a folder in its place, no permission) is damage.
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR)
      DebugLog("RscManager: \"%s\" cannot be opened (%s)\n", full, std::strerror(error));
    return nullptr;
  }

  std::unique_ptr<Resource> r;
  bool fileBad = false;
  switch (kind) {
    case Kind::kImage: {
      TgaLoader loader(&reader);
      // Judged from the loader, so that a good image for which the device fails to make a texture
      // is not logged as a bad file. Sounds are handled the same way.
      fileBad = loader.format == 0;
      r = std::make_unique<Rsc_Image_DX9>(device, loader);
      break;
    }
    case Kind::kSound: {
      WaveLoader loader(&reader);
      fileBad = loader.samples.empty();
      r = std::make_unique<Rsc_Sound_DX9>(loader, sound);
      break;
    }
    case Kind::kBitmapFont:
      r = std::make_unique<Rsc_BitmapFont>(&reader, this, full);
      fileBad = !Usable(r.get(), kind);
      break;
    case Kind::kVectorFont:
      r = std::make_unique<Rsc_VectorFont>(&reader, full);
      fileBad = !Usable(r.get(), kind);
      break;
    case Kind::kVideo:
      // A video keeps a reader of its own open for its whole life.
      reader.Close();
      r = std::make_unique<Rsc_TheoraVideo_DX9>(new FileReader(full), device, sound);
      fileBad = !Usable(r.get(), kind);
      break;
    default:
      return nullptr;
  }
  if (fileBad) DebugLog("RscManager: \"%s\" is not a usable %s file\n", full, TypeNameOf(kind));
  // Returning here deletes the object through the unique_ptr; it is not linked yet, so the
  // manager's list is untouched.
  if (!Usable(r.get(), kind)) return nullptr;
  r->SetName(fileName);
  Link(this, r.get());
  // The caller takes over the initial count of 1. The list holds no reference of its own, so the
  // resource goes as soon as its last user releases it.
  return r.release();
}

Resource* RscManager_DX9::CreateFromMemory(IMemResource* loader) {
  if (!loader) return nullptr;
  const char* type = loader->GetTypeName();
  if (!type || !*type) return nullptr;
  std::unique_ptr<Resource> r;
  Kind kind;
  if (std::strcmp(type, "RscImage") == 0) {
    // The type name is only a claim by the loader; the cast checks that the object really has the
    // fields to be read.
    auto* image = dynamic_cast<ImageLoader*>(loader);
    if (!image) return nullptr;
    r = std::make_unique<Rsc_Image_DX9>(device, *image);
    kind = Kind::kImage;
  } else if (std::strcmp(type, "RscSound") == 0) {
    auto* soundLoader = dynamic_cast<SoundLoader*>(loader);
    if (!soundLoader) return nullptr;
    r = std::make_unique<Rsc_Sound_DX9>(*soundLoader, sound);
    kind = Kind::kSound;
  } else {
    return nullptr;
  }
  if (!Usable(r.get(), kind)) return nullptr;
  BuildName(r->name, type, "<mem>");
  r->findable = false;
  Link(this, r.get());
  return r.release();
}

Resource* Find(RscManager_DX9* manager, const char* fileName, const char* typeName) {
  if (!manager || !fileName || !typeName) return nullptr;
  char key[Resource::kNameSize];
  if (!BuildName(key, typeName, fileName)) return nullptr;
  // Walks from the oldest to the newest, so the earliest loaded match wins.
  for (Resource* r = manager->oldest; r; r = r->previous)
    if (r->findable && strcasecmp(r->name, key) == 0) {
      r->AddRef();
      return r;
    }
  return nullptr;
}

void Link(RscManager_DX9* manager, Resource* resource) {
  // A resource that has a manager is already in a list; linking it again would overwrite its
  // neighbours' links.
  if (!manager || !resource || resource->manager) return;
  resource->manager = manager;
  resource->previous = nullptr;
  resource->next = manager->newest;
  if (manager->newest)
    manager->newest->previous = resource;
  else
    manager->oldest = resource;
  manager->newest = resource;
}

}  // namespace QorGui
