// GUI resources: the manager's sharing by type and file name, reference
// counts and its list; TGA and WAV loading, including files whose headers
// claim more than they hold; images in textures; names that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "audio/mixer.h"
#include "frame/debug_log.h"
#include "gui/fonts.h"
#include "gui/resource.h"
#include "gui_fixture.h"
#include "gui_fonts.h"
#include "support/file_faults.h"
#include "support/gui_memory_reader.h"
#include "support/temp_dir.h"
#include "writers/byte_writer.h"
#include "writers/tga_writer.h"
#include "writers/wav_writer.h"

namespace {

using namespace QorGui;
using gui_fixture::NullDeviceScope;
using testsupport::BuildTga;
using testsupport::ByteWriter;
using testsupport::MemoryFileReader;
using testsupport::TgaImage;

// Each texel tells its own place: alpha 0x80, red y, green x, blue 0x40. Texel (3, 2) is
// 0x80020340, so a swapped row or a wrong pitch shows up as a wrong value. This holds for
// coordinates up to 255, above which they run into the next channel.
TgaImage Gradient(uint32_t w, uint32_t h, uint32_t bits) {
  TgaImage img;
  img.width = w, img.height = h, img.bits = bits;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.argb.push_back(0x80000000u | y << 16 | x << 8 | 0x40);
  return img;
}

// Reads a texel of a 4-byte format by copying, because a byte buffer promises no alignment for a
// 32-bit read. With a pitch of 12, texel (2, 1) starts at byte 12 + 8 = 20.
uint32_t Texel32(const ImageLoader& l, uint32_t x, uint32_t y) {
  uint32_t v;
  std::memcpy(&v, l.pixels.data() + y * l.pitch + x * 4, 4);
  return v;
}

TEST(TgaLoaderTest, EveryDepthAndRowOrderComesOutTopRowFirst) {
  for (bool topFirst : {false, true}) {
    SCOPED_TRACE(topFirst);
    TgaImage img = Gradient(3, 2, 24);
    img.topFirst = topFirst;
    // The id and the colour map lie between the header and the texels. A loader that did not step
    // over both would read them as picture data.
    img.id = "made by a test";
    img.colourMapEntries = 2;  // skipped
    MemoryFileReader r(BuildTga(img));
    TgaLoader l(&r);
    ASSERT_EQ(l.format, kImageXrgb32);
    EXPECT_EQ(l.width, 3u);
    EXPECT_EQ(l.bytesPerPixel, 4u);
    EXPECT_EQ(l.pitch, 12u);
    // 24-bit texels widen with alpha 255.
    EXPECT_EQ(Texel32(l, 0, 0), 0xFF000040u);
    // Texel (2, 1) has red 1 and green 2. The value is expected for both row orders, so the loader
    // must turn bottom-first files over.
    EXPECT_EQ(Texel32(l, 2, 1), 0xFF010240u);
  }
  struct Case {
    uint32_t bits, format, bpp;
  };
  // The picture has 4 x 3 = 12 texels, stored without padding: a pitch of 4, 8 or 16 bytes and 12,
  // 24 or 48 bytes in total.
  for (const Case& c : {Case{8, kImageAlpha8, 1}, Case{16, kImageXrgb16, 2}, Case{32, kImageArgb32, 4}}) {
    SCOPED_TRACE(c.bits);
    MemoryFileReader r(BuildTga(Gradient(4, 3, c.bits)));
    TgaLoader l(&r);
    EXPECT_EQ(l.format, c.format);
    EXPECT_EQ(l.pitch, 4 * c.bpp);
    ASSERT_EQ(l.pixels.size(), 12 * c.bpp);
    if (c.bits == 8) {
      // The 8-bit file carries the gradient's alpha, which is 0x80 everywhere.
      EXPECT_EQ(l.pixels[0], 0x80);
    } else if (c.bits == 16) {
      // 16-bit texels are stored low byte first, so the top bit of the first texel is in byte 1.
      EXPECT_TRUE(l.pixels[1] & 0x80);  // the top bit is set
    } else {
      EXPECT_EQ(Texel32(l, 3, 2), 0x80020340u);
    }
  }
}

TEST(TgaLoaderTest, RefusesWhatItCannotReadAndNeverReadsPastTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Starts from a valid 4 x 4 picture and changes one thing, so a refusal can be put down to that
  // change.
  auto with = [](auto change) {
    TgaImage img = Gradient(4, 4, 32);
    change(img);
    return BuildTga(img);
  };
  const std::string whole = BuildTga(Gradient(4, 4, 32));
  // The TGA header has 18 bytes, so 17 are one too few. 65535 x 65535 texels just fit in 32 bits,
  // but at 4 bytes each they come to about 17 GB, which does not; a size computed in 32 bits would
  // wrap and look small.
  const Case cases[] = {
      {"no header", whole.substr(0, 17)},
      {"run-length image", with([](TgaImage& i) { i.imageTypeOverride = 10; })},
      {"colour-mapped image", with([](TgaImage& i) { i.imageTypeOverride = 1; })},
      {"right to left", with([](TgaImage& i) { i.descriptorOverride = 0x18; })},
      {"interleaved", with([](TgaImage& i) { i.descriptorOverride = 0x48; })},
      {"15 bits", with([](TgaImage& i) { i.bits = 15; })},
      {"one texel short", whole.substr(0, whole.size() - 1)},
      {"header claims 65535 x 65535", with([](TgaImage& i) { i.widthOverride = i.heightOverride = 65535; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileReader r(c.bytes);
    TgaLoader l(&r);
    // Format 0 together with empty pixels is how a loader reports failure; there is no exception
    // or error code to check.
    EXPECT_EQ(l.format, 0u);
    EXPECT_TRUE(l.pixels.empty());
  }
  TgaLoader none(nullptr);
  EXPECT_EQ(none.format, 0u);
}

// A RIFF file from its chunks; each chunk's size field is its byte count
// (or `sizeOverride`), and an odd chunk is followed by its pad byte.
struct Chunk {
  std::string id;
  std::string bytes;
  // -1 means the true size. The field is wider than the 32 bits written, so that even 0xFFFFFFF0
  // can be asked for and is not taken for a negative number.
  int64_t sizeOverride = -1;
};
// Builds the body first because the RIFF size comes before it in the file. A 16-byte format chunk
// and 16 bytes of data give 4 + 24 + 24 = 52 as the RIFF size and a file of 60 bytes.
std::string Riff(const std::vector<Chunk>& chunks) {
  ByteWriter body;
  body.Chars("WAVE");
  for (const Chunk& c : chunks) {
    body.Chars(c.id).U32(c.sizeOverride >= 0 ? uint32_t(c.sizeOverride) : uint32_t(c.bytes.size()));
    body.Chars(c.bytes);
    // The pad follows the bytes really written, not an overridden size, and the chunk's own size
    // field leaves it out.
    if (c.bytes.size() & 1) body.U8(0);
  }
  ByteWriter w;
  w.Chars("RIFF").U32(uint32_t(body.size())).Append(body);
  return w.str();
}
// Builds the 16 bytes of a PCM format chunk with matching derived fields. Stereo 16-bit at 8000 Hz
// gives an alignment of 2 x 16 / 8 = 4 and 32000 bytes a second.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = uint16_t(channels * bits / 8);
  return ByteWriter().U16(tag).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits).str();
}
// Byte i is i x 7, wrapping at 256. Byte 1 is therefore 7, and a loader that started one byte late
// would give 14 there.
std::string Samples(size_t bytes) {
  std::string s;
  for (size_t i = 0; i < bytes; ++i) s.push_back(char(i * 7));
  return s;
}

TEST(WaveLoaderTest, ReadsPcmPastOtherChunksAndPadBytes) {
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    uint32_t frames, channels, bits;
  };
  // Frames are data bytes divided by channels x bits / 8: 200 / 2 = 100 for the first case. The
  // 5-byte chunk checks the pad, since without skipping it the next chunk header would be read one
  // byte early. In the case with two data chunks the 12 bytes after the format count, giving 6
  // frames, and not the 6 bytes before it.
  const Case cases[] = {
      {"plain mono 16", {{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", Samples(200)}}, 100, 1, 16},
      {"stereo 8 with a chunk between",
       {{"fmt ", Fmt(1, 2, 11025, 8)}, {"LIST", Samples(10)}, {"data", Samples(64)}},
       32,
       2,
       8},
      {"odd chunk with its pad byte",
       {{"fmt ", Fmt(1, 1, 8000, 8)}, {"junk", Samples(5)}, {"data", Samples(9)}},
       9,
       1,
       8},
      {"longer format chunk", {{"fmt ", Fmt(1, 1, 8000, 16) + "xx"}, {"data", Samples(8)}}, 4, 1, 16},
      {"data before the format is skipped",
       {{"data", Samples(6)}, {"fmt ", Fmt(1, 1, 8000, 16)}, {"data", Samples(12)}},
       6,
       1,
       16},
      {"a partial frame at the end", {{"fmt ", Fmt(1, 2, 8000, 16)}, {"data", Samples(10)}}, 2, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileReader r(Riff(c.chunks));
    WaveLoader l(&r);
    EXPECT_EQ(l.frames, c.frames);
    EXPECT_EQ(l.channels, c.channels);
    EXPECT_EQ(l.bitsPerSample, c.bits);
    // Just whole frames are kept. In the last case 10 bytes at 4 a frame give 2 frames, so 8 bytes
    // remain.
    ASSERT_EQ(l.samples.size(), c.frames * c.channels * c.bits / 8);
    EXPECT_EQ(l.samples[1], char(7));
  }
}

TEST(WaveLoaderTest, GivesNoSoundForWhatItCannotPlayOrAFileThatLies) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string data = Samples(16);
  // Most cases spoil one field of a mono 16-bit file. The wrong alignment is 4 where 1 x 16 / 8 =
  // 2. The 4 GB claim, added to the data's offset of 44, would wrap in 32 bits to 28 and seem to
  // lie inside the file. The file cut to 55 bytes holds 55 - 44 = 11 of its 16 data bytes.
  const Case cases[] = {
      {"24-bit samples", Riff({{"fmt ", Fmt(1, 1, 8000, 24)}, {"data", data}})},
      {"three channels", Riff({{"fmt ", Fmt(1, 3, 8000, 16)}, {"data", data}})},
      {"compressed", Riff({{"fmt ", Fmt(2, 1, 8000, 16)}, {"data", data}})},
      {"rate 0", Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", data}})},
      {"wrong block alignment",
       Riff(
           {{"fmt ", ByteWriter().U16(1).U16(1).U32(8000).U32(16000).U16(4).U16(16).str()}, {"data", data}})},
      {"second format chunk ends the scan",
       Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data}})},
      {"format chunk shorter than 16 bytes",
       Riff({{"fmt ", Fmt(1, 1, 8000, 16).substr(0, 12)}, {"data", data}})},
      {"data claims 4 GB", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data, 0xFFFFFFF0}})},
      {"data cut short", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}, {"data", data}}).substr(0, 55)},
      {"not WAVE", "RIFF\x10\0\0\0AVI fmt "},
      {"no data", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileReader r(c.bytes);
    WaveLoader l(&r);
    // A refused file leaves no partial result, not even when its format chunk was good and just
    // the data was wrong.
    EXPECT_TRUE(l.samples.empty());
    EXPECT_EQ(l.frames, 0u);
  }
}

// The manager over a temporary "FrontEnd2" folder with a null device.
struct ManagerTest : ::testing::Test {
  testsupport::TempDir dir;
  NullDeviceScope device;
  RscManager_DX9 manager;
  std::string log;

  void SetUp() override {
    ASSERT_TRUE(manager.SetBaseFolder((dir.str() + "/FrontEnd2").c_str()));
    // The lambda holds a pointer to this fixture, so TearDown must remove it before the fixture
    // goes.
    DebugLogSetCapture([this](std::string_view line) { log += std::string(line); });
  }
  void TearDown() override { DebugLogSetCapture(nullptr); }
  // Writes a 4 x 2 gradient under the base folder. The path uses forward slashes, while the names
  // given to the manager may use backslashes.
  void WriteImage(const std::string& rel, uint32_t bits = 32) {
    dir.Write("FrontEnd2/" + rel, BuildTga(Gradient(4, 2, bits)));
  }
  // Counts by walking from the oldest resource; in this list the previous link leads to the newer
  // neighbour and next to the older one.
  int ListLength() const {
    int n = 0;
    for (Resource* r = manager.oldest; r; r = r->previous) ++n;
    return n;
  }
};

TEST_F(ManagerTest, ImagesAreSharedByFileNameWhateverTheFolderOrCase) {
  WriteImage("BGrounds/Box.tga");
  WriteImage("Icons/Box.tga");
  // The folder part is dropped from the resource's name and the type is put in front, which is
  // what later lookups compare.
  Resource* a = manager.GetResource("BGrounds\\Box.tga", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->name, "RscImage::Box.tga");
  EXPECT_EQ(a->refCount, 1);
  auto* image = static_cast<Rsc_Image_DX9*>(a);
  ASSERT_NE(image->texture, nullptr);
  // Direct3D 9 restores managed textures by itself after a device reset, so images need no release
  // and reload around one.
  EXPECT_EQ(image->texture->GetPool(), platform::gfx::D3DPOOL_MANAGED);
  EXPECT_EQ(image->width, 4);
  EXPECT_TRUE(image->hasColour);
  // The file in Icons is not opened, because an image named Box.tga is already in the list. Each
  // such hit adds a reference, so every successful GetResource needs its own ReleaseResource.
  EXPECT_EQ(manager.GetResource("Icons\\Box.tga", nullptr), a);     // another folder: the same image
  EXPECT_EQ(manager.GetResource("BGROUNDS\\BOX.TGA", nullptr), a);  // capitals: the same image
  EXPECT_EQ(a->refCount, 3);
  ReleaseResource(a);
  ReleaseResource(a);
  // Two of the three references are gone, and the image must still be listed.
  EXPECT_EQ(ListLength(), 1);
  ReleaseResource(a);  // the last reference deletes and unlinks it
  EXPECT_EQ(ListLength(), 0);
  EXPECT_EQ(manager.newest, nullptr);
}

TEST_F(ManagerTest, TheKindComesFromTheHintOrTheExtension) {
  WriteImage("Sounds/MenuClick.wav");  // image bytes under a sound's name
  WriteImage("Alpha.tga", 8);
  // The hint wins over the extension, so the bytes are read as a picture. This image stays alive
  // during the next lookup.
  EXPECT_EQ(manager.GetResource("Sounds\\MenuClick.wav", "tga") != nullptr, true);
  log.clear();
  // Without the hint the name asks for a sound. The living image has the same file name but
  // another type, so it is not handed out; the file is loaded as a sound and refused.
  EXPECT_EQ(manager.GetResource("Sounds\\MenuClick.wav", nullptr), nullptr);  // not a WAV file
  EXPECT_NE(log.find("MenuClick.wav"), std::string::npos) << log;
  EXPECT_EQ(manager.GetResource("x.bmp", nullptr), nullptr);
  EXPECT_EQ(manager.GetResource("noextension", nullptr), nullptr);
  EXPECT_EQ(manager.GetResource("missing.tga", nullptr), nullptr);
  EXPECT_EQ(manager.GetResource("clip.ogv", nullptr), nullptr);  // no video decoder yet
  // The case of the request differs from the file on disk, and the file must still be found. An
  // 8-bit picture holds alpha only, so hasColour is false.
  auto* alpha = static_cast<Rsc_Image*>(manager.GetResource("alpha.TGA", nullptr));
  ASSERT_NE(alpha, nullptr);
  EXPECT_FALSE(alpha->hasColour);
  ReleaseResource(alpha);
  while (manager.oldest) ReleaseResource(manager.oldest);
}

// The front end's files damaged four ways (cut one byte past the middle,
// every byte flipped, emptied, a folder in their place): none loads, and the
// debug log names each one.
TEST_F(ManagerTest, DamagedFilesAreRefusedAndNamedInTheLog) {
  testsupport::WavFile wav;
  wav.samples = testsupport::SineSamples(64, 440, 22050, 8000);
  const struct File {
    const char* rel;
    std::string bytes;
  } files[] = {
      {"BGrounds/Box.tga", BuildTga(Gradient(4, 2, 32))},
      {"Sounds/MenuClick.wav", testsupport::BuildWav(wav)},
      {"Fonts/Glyphs.btf", testsupport::BuildBtf(gui_fonts::GlyphFontFile())},
      {"Fonts/VecFont.vtf", testsupport::BuildVtf(gui_fonts::VectorFontFile())},
  };
  for (const File& f : files) {
    for (testsupport::FileDamage d : testsupport::kFileDamages) {
      SCOPED_TRACE(std::string(f.rel) + " " + testsupport::FileDamageName(d));
      // Replaces whatever the round before left at that path, so each kind of damage starts from
      // the good bytes.
      testsupport::WriteDamaged(dir.path() / "FrontEnd2" / f.rel, f.bytes, d);
      // Cleared for each round, or the file name logged for an earlier damage would satisfy the
      // check.
      log.clear();
      Resource* r = manager.GetResource(f.rel, nullptr);
      EXPECT_EQ(r, nullptr);
      // Keeps a wrongly loaded resource out of the following rounds, where it would be shared by
      // name instead of the file being read again.
      if (r) ReleaseResource(r);
      EXPECT_NE(log.find(std::filesystem::path(f.rel).filename().string()), std::string::npos) << log;
    }
  }
  // A refused load must not leave a half-made resource linked in the manager's list.
  EXPECT_EQ(ListLength(), 0);
}

// A picture of the front end that is a link out of the game folder, or lies
// in a folder that is one, is not read, and the line names the link; a link
// that stays inside the game folder reads as the file.
TEST_F(ManagerTest, PicturesLinkedFromOutsideTheGameFolderAreNotRead) {
  namespace fs = std::filesystem;
  // The temporary folder becomes the current one and the base folder is given relative to it. The
  // expected log lines therefore begin with FrontEnd2 and not with a temporary path.
  testsupport::ScopedCurrentDir inGame(dir.path());
  ASSERT_TRUE(manager.SetBaseFolder("FrontEnd2"));
  testsupport::TempDir outside;
  outside.Write("Pics/Secret.tga", BuildTga(Gradient(4, 2, 32)));
  WriteImage("BGrounds/Own.tga");
  // Three kinds of link: a file link leading out, a folder link leading out, and below them a file
  // link whose target stays inside.
  fs::create_symlink(outside.path() / "Pics" / "Secret.tga",
                     dir.path() / "FrontEnd2" / "BGrounds" / "Linked.tga");
  fs::create_directory_symlink(outside.path() / "Pics", dir.path() / "FrontEnd2" / "Mod");
  fs::create_symlink(dir.path() / "FrontEnd2" / "BGrounds" / "Own.tga",
                     dir.path() / "FrontEnd2" / "Alias.tga");
  // The second name is in lower case although the folder on disk is Mod. The log line repeats the
  // name as it was asked for but gives the link as it is spelled on disk.
  const struct {
    const char* name;
    const char* link;  // the link named in the line; null: read
  } cases[] = {
      {"BGrounds\\Linked.tga", "FrontEnd2/BGrounds/Linked.tga"},
      {"mod\\secret.tga", "FrontEnd2/Mod"},
      {"Alias.tga", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Resource* r = manager.GetResource(c.name, nullptr);
    // Both directions are checked: a null link means the picture has to load, any other value
    // means it must not.
    EXPECT_EQ(r != nullptr, c.link == nullptr) << log;
    if (r) ReleaseResource(r);
    if (c.link) {
      EXPECT_NE(log.find(std::string("FrontEnd2\\") + c.name +
                         " leads outside the game folder through the link \"" + c.link + "\""),
                std::string::npos)
          << log;
    }
  }
  EXPECT_EQ(ListLength(), 0);
}

TEST_F(ManagerTest, ResourcesFromMemoryAreNamedMemAndNeverFound) {
  ImageLoader page;
  // One byte per texel and a pitch of 2 make 2 x 2 = 4 bytes, the least this size needs.
  page.width = 2, page.height = 2, page.bytesPerPixel = 1, page.pitch = 2, page.format = kImageAlpha8;
  page.pixels.assign(4, 0xFF);
  Resource* r = manager.CreateFromMemory(&page);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "RscImage::<mem>");
  // The name is the same for every image made from memory, so finding one by it would hand out an
  // unrelated picture.
  EXPECT_EQ(Find(&manager, "<mem>", "RscImage"), nullptr);
  // Loaders that cannot make a resource give null.
  ImageLoader empty;
  EXPECT_EQ(manager.CreateFromMemory(&empty), nullptr);
  // Three bytes are fewer than pitch 2 x height 2. Creating the texture from them would read past
  // the end of the buffer.
  page.pixels.resize(3);  // fewer texels than its size says
  EXPECT_EQ(manager.CreateFromMemory(&page), nullptr);
  EXPECT_EQ(manager.CreateFromMemory(nullptr), nullptr);
  ReleaseResource(r);
}

TEST_F(ManagerTest, NamesThatDoNotFitAreNeverSharedAndPathsThatDoNotFitNeverLoad) {
  // The type prefix takes 10 characters, so 53 of the 60 letters fit into 63 and the digit that
  // tells the two files apart is cut off.
  const std::string longA = std::string(60, 'a') + "1.tga", longB = std::string(60, 'a') + "2.tga";
  WriteImage(longA);
  WriteImage(longB);
  Resource* a = manager.GetResource(longA.c_str(), nullptr);
  Resource* b = manager.GetResource(longB.c_str(), nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // both cut to the same 63 characters, yet two images
  EXPECT_EQ(std::strlen(a->name), 63u);
  // Even the same long name gives a new image, since a cut name cannot prove that it is the same
  // file. The extra image is released with the rest below.
  EXPECT_EQ(manager.GetResource(longA.c_str(), nullptr) == a, false);
  while (manager.oldest) ReleaseResource(manager.oldest);
  // Here the path itself is too long. It is refused rather than cut, because a cut path could name
  // some other file.
  EXPECT_EQ(manager.GetResource((std::string(300, 'x') + ".tga").c_str(), nullptr), nullptr);
  EXPECT_FALSE(manager.SetBaseFolder(std::string(300, 'x').c_str()));
}

TEST_F(ManagerTest, ResourcesOutliveTheirManager) {
  WriteImage("a.tga");
  WriteImage("b.tga");
  Resource* a = nullptr;
  Resource* b = nullptr;
  {
    // Lives just for this block, so that the manager is destroyed while two of its resources are
    // still held.
    RscManager_DX9 other;
    other.SetBaseFolder((dir.str() + "/FrontEnd2").c_str());
    a = other.GetResource("a.tga", nullptr);
    b = other.GetResource("b.tga", nullptr);
  }
  // The manager's destructor clears this pointer; it is how ReleaseResource can tell that there
  // are no list ends left to update.
  EXPECT_EQ(a->manager, nullptr);
  ReleaseResource(a);  // unlinks from b without touching the gone manager
  // The older image was b's next neighbour. The links between resources stay valid without a
  // manager, so removing one still has to mend the other.
  EXPECT_EQ(b->next, nullptr);
  ReleaseResource(b);
}

// Sounds on the manual sound device: a context with the manager, sound files
// of 2 s at 22050 Hz.
struct SoundTest : ::testing::Test {
  platform::sound::ManualSoundDevice output;
  testsupport::TempDir dir;
  NullDeviceScope device;
  std::unique_ptr<RscManager_DX9> manager;
  std::unique_ptr<gui_fixture::Gui> g;

  void SetUp() override {
    // Must come before DirectSoundCreate8, so that the device created there is the manual one,
    // whose time moves when a test calls Advance.
    platform::sound::UseManualSoundDevice(&output);
    ASSERT_EQ(platform::sound::DirectSoundCreate8(22050, 2, &g_DirectSound), platform::sound::DS_OK);
    testsupport::WavFile wav;
    // 44100 samples at 22050 Hz last 2 s, the length that the position tests count on.
    wav.samples = testsupport::SineSamples(44100, 440, 22050, 8000);
    dir.Write("FrontEnd2/Sounds/MenuClick.wav", testsupport::BuildWav(wav));
    dir.Write("FrontEnd2/Sounds/MenuStep.wav", BuildTga(Gradient(2, 2, 32)));  // not a sound
    manager = std::make_unique<RscManager_DX9>();
    manager->SetBaseFolder((dir.str() + "/FrontEnd2").c_str());
    g = std::make_unique<gui_fixture::Gui>();
    g->context.SetResourceManager(manager.get());
  }
  void TearDown() override {
    // The context goes first because its playing list holds references to sounds. The remaining
    // resources follow, then the manager, and the sound device last, since the sounds' buffers
    // were made from it.
    g.reset();  // lets go of the playing sounds
    while (manager->oldest) ReleaseResource(manager->oldest);
    manager.reset();
    g_DirectSound->Release();
    g_DirectSound = nullptr;
    platform::sound::UseManualSoundDevice(nullptr);
  }
  // The caller gets a reference of its own and has to release it, apart from the one the playing
  // list takes while the sound plays.
  Rsc_Sound_DX9* Load() {
    return static_cast<Rsc_Sound_DX9*>(manager->GetResource("Sounds\\MenuClick.wav", nullptr));
  }
  // Walks the context's list through the links kept in the sounds themselves, so a sound can be in
  // it once at most.
  int Playing() const {
    int n = 0;
    for (Rsc_Sound* s = g->context.firstPlayingSound; s; s = s->nextPlaying) ++n;
    return n;
  }
};

TEST_F(SoundTest, VolumeAndPositionOfABufferedSound) {
  Rsc_Sound_DX9* s = Load();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->HasBuffer());
  EXPECT_FLOAT_EQ(s->length, 2.0f);
  int32_t db = 0;
  s->SetVolume(0.5f);
  s->buffer->GetVolume(&db);
  EXPECT_EQ(db, -603);  // 1000 x log10(0.25) = -602.06, rounded down
  // By the same formula 2000 x log10(0.0000001) is -14000. That is below DirectSound's minimum of
  // -10000, so the buffer gets the minimum and the stored volume becomes exactly 0.
  s->SetVolume(0.0000001f);
  s->buffer->GetVolume(&db);
  EXPECT_EQ(db, -10000);
  EXPECT_EQ(s->volume, 0.0f);
  // Values above 1 are cut to 1, as DirectSound can only make a buffer quieter.
  s->SetVolume(3.0f);
  EXPECT_EQ(s->volume, 1.0f);
  struct Case {
    float in, out;
  };
  // Positions wrap around the length of 2 s: 2.5 becomes 0.5, -0.5 becomes 1.5, and 4.0, two full
  // lengths, becomes 0.
  for (const Case& c : {Case{2.5f, 0.5f}, Case{-0.5f, 1.5f}, Case{1.5f, 1.5f}, Case{4.0f, 0.0f}}) {
    s->SetPosition(c.in);
    EXPECT_FLOAT_EQ(s->position, c.out) << c.in;
    uint32_t play = 0, write = 0;
    s->buffer->GetCurrentPosition(&play, &write);
    // The buffer counts bytes, two for each mono 16-bit sample: 0.5 s is 11025 samples and byte
    // 22050. Doubling after the cut to a whole number keeps the offset on a sample boundary.
    EXPECT_EQ(play, uint32_t(c.out * 22050) * 2) << c.in;
  }
  ReleaseResource(s);
}

TEST_F(SoundTest, APlayingSoundLivesInThePlayingListUntilItEnds) {
  // PlayUISound loads the sound, starts it and gives up its own reference, so the sound lives on
  // through the list alone.
  PlayUISound(&g->context, "Sounds\\MenuClick.wav", 0.5f);
  ASSERT_EQ(Playing(), 1);
  Rsc_Sound* s = g->context.firstPlayingSound;
  EXPECT_EQ(s->refCount, 1);  // the list's reference only
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->volume, 0.5f);
  s->Play(false);  // again: still one entry
  EXPECT_EQ(Playing(), 1);
  output.Advance(22050);
  // After 1 of 2 s the sound is still playing. The call keeps it and also brings its position up
  // to date.
  ReleaseFinishedSounds(&g->context);
  EXPECT_EQ(Playing(), 1);
  EXPECT_NEAR(s->position, 1.0f, 0.1f);
  // The second half plus 4096 samples, so that the end has clearly passed.
  output.Advance(22050 + 4096);
  // This drops the last reference and deletes the sound, so s must not be used from here on.
  ReleaseFinishedSounds(&g->context);
  EXPECT_EQ(Playing(), 0);
  EXPECT_EQ(g->context.lastPlayingSound, nullptr);
  EXPECT_EQ(manager->oldest, nullptr);  // its last reference went with the list
  // A looping sound stays.
  Rsc_Sound_DX9* loop = Load();
  loop->Play(true);
  // 3 s is longer than the 2 s file, so a sound that was not looping would have finished.
  output.Advance(22050 * 3);
  ReleaseFinishedSounds(&g->context);
  EXPECT_EQ(Playing(), 1);
  EXPECT_EQ(loop->state, 2);
  // Stop alone leaves the sound in the list; the next ReleaseFinishedSounds takes it out.
  loop->Stop();
  ReleaseFinishedSounds(&g->context);
  EXPECT_EQ(Playing(), 0);
  // Gives back the reference from Load, which kept the sound alive after it left the list.
  ReleaseResource(loop);
}

TEST_F(SoundTest, MenuSoundsPlayThroughTheContextAndNoOtherFile) {
  auto* e = new Element(nullptr, &g->context);
  e->PlaySound(0);
  EXPECT_EQ(Playing(), 1);
  // Number 4 adds no further entry: the count is still 1 below.
  e->PlaySound(4);
  // Sound 1 names a picture: it is loaded, plays nothing and goes again.
  e->PlaySound(1);
  // The same picture by its path instead of its number: the refused load must leave the playing
  // list as it was.
  PlayUISound(&g->context, "Sounds\\MenuStep.wav", 1.0f);
  EXPECT_EQ(Playing(), 1);
  int resources = 0;
  for (Resource* r = manager->oldest; r; r = r->previous) ++resources;
  // Counting resources, not just playing sounds, shows that the failed attempts left nothing
  // behind in the manager.
  EXPECT_EQ(resources, 1);  // the playing sound
}

}  // namespace
