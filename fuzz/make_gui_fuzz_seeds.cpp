// make_gui_fuzz_seeds <folder>: writes the seed files of the GUI's fuzz
// targets into <folder>/btf, vtf, tga, wav and theora, and of the playlist
// reader into <folder>/playlist, made by the fixture writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/gui_fonts.h"
#include "writers/media_writer.h"
#include "writers/tga_writer.h"
#include "writers/wav_writer.h"

namespace {

// Builds each seed in memory from a fixture structure and stores it through Write, which makes the
// target's folder first and replaces a file of the same name. main goes on editing a structure, or
// a copy of it, for the next seed, so the order of the edits matters: later seeds inherit what
// earlier ones set.
void Write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  Write(root / "btf", "glyphs.btf", testsupport::BuildBtf(gui_fonts::GlyphFontFile()));
  Write(root / "btf", "text.btf", testsupport::BuildBtf(gui_fonts::TextBitmapFontFile()));
  testsupport::BtfFile old = gui_fonts::GlyphFontFile();
  old.version = 0x10000;
  old.pixelFormat = testsupport::kBtf1555;
  // Appending a page to itself doubles it, 64 bytes becoming 128, so that its size fits the pixel
  // format just set.
  for (std::string& page : old.pages) page.append(page);  // two bytes a pixel
  Write(root / "btf", "old.btf", testsupport::BuildBtf(old));

  Write(root / "vtf", "kerned.vtf", testsupport::BuildVtf(gui_fonts::VectorFontFile()));
  testsupport::VtfFile named = gui_fonts::VectorFontFile();
  named.version = 0x10001;
  named.extraBlock1 = {'A', 'B', 'u', 't', 't', 'o', 'n', 0};
  named.extraBlock2 = {0};
  Write(root / "vtf", "named.vtf", testsupport::BuildVtf(named));

  for (uint32_t bits : {8u, 16u, 24u, 32u})
    for (bool top : {false, true}) {
      testsupport::TgaImage img;
      img.width = 5, img.height = 3, img.bits = bits, img.topFirst = top;
      img.id = top ? "id" : "";
      img.colourMapEntries = top ? 1 : 0;
      // One value per pixel, 5 x 3 = 15. The colour bytes do not carry into each other, the last
      // pixel being 0x800E1C2A, so the pixels all differ and share the alpha 0x80.
      for (uint32_t i = 0; i < 15; ++i) img.argb.push_back(0x80000000u | i * 0x010203u);
      Write(root / "tga", "t" + std::to_string(bits) + (top ? "top" : "") + ".tga",
            testsupport::BuildTga(img));
    }

  testsupport::WavFile wav;
  wav.samples = testsupport::SineSamples(64, 440, 22050, 8000);
  Write(root / "wav", "mono16.wav", testsupport::BuildWav(wav));
  wav.channels = 2;
  wav.bits = 8;
  // The payload has three bytes and RIFF pads chunks to an even length, so a reader has to step
  // over four to reach the next chunk.
  wav.chunksBeforeData = {{"LIST", "odd"}};
  wav.fmtExtraBytes = 2;
  Write(root / "wav", "stereo8.wav", testsupport::BuildWav(wav));
  // Small clips: picture and sound, picture only, sound only, 4:2:2, and a
  // picture with an offset.
  testsupport::OgvClip clip;
  clip.width = clip.height = 16;
  clip.frames = 3;
  clip.rate = 8000;
  clip.channels = 1;
  Write(root / "theora", "both.ogv", testsupport::BuildOgv(clip));
  testsupport::OgvClip picture = clip;
  picture.sound = false;
  Write(root / "theora", "picture.ogv", testsupport::BuildOgv(picture));
  testsupport::OgvClip voice = clip;
  voice.picture = false;
  voice.seconds = 0.2;
  Write(root / "theora", "sound.ogv", testsupport::BuildOgv(voice));
  testsupport::OgvClip wide = picture;
  wide.pixelFormat = 2;
  Write(root / "theora", "c422.ogv", testsupport::BuildOgv(wide));
  testsupport::OgvClip offset = picture;
  // The 16 x 16 picture at 8, 8 ends at 24, inside the 32 x 32 frame, with a border on all four
  // sides.
  offset.picX = offset.picY = 8;
  offset.frameWidth = offset.frameHeight = 32;
  Write(root / "theora", "offset.ogv", testsupport::BuildOgv(offset));

  // Mixes both line ends, a tab with text behind a name, a backslash path and a blank last line.
  Write(root / "playlist", "list.txt", "a\r\nb.wav\tnote\r\nmissing.mp3\nMusic\\c.ogg\r\n\r\n");
  return 0;
}
