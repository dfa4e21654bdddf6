// The music and the videos: three default tracks in "Music" (WMA, as the
// default track table names them), half a minute each, so that a race hears
// a track change now and then, not every few seconds; two short tracks of
// the player's own in "MyMusic" (Ogg Vorbis, one in an album folder), the
// intro, attract and goal videos in "Videos" (WMV with sound) and a small Ogg
// Theora clip for the GUI's video resource. All encoded from code.
#include <stdexcept>
#include <string>

#include "demodata.h"
#include "writers/media_writer.h"

namespace {

using testsupport::MusicFormat;

std::string Checked(std::string bytes, const std::string& what) {
  if (bytes.empty()) throw std::runtime_error("cannot encode " + what);
  return bytes;
}

void WriteMusic(const demodata::Tree& tree) {
  struct Track {
    const char* path;
    MusicFormat format;
    double seconds;
    double hz;
  };
  const Track tracks[] = {
      {"Music/hx3_01_maintheme.wma", MusicFormat::kWma, 30.0, 220},
      {"Music/hx3_02_twintank.wma", MusicFormat::kWma, 30.0, 277},
      {"Music/hx3_03_clear_the_way.wma", MusicFormat::kWma, 30.0, 330},
      {"MyMusic/Road Songs/Night Drive.ogg", MusicFormat::kOgg, 2.0, 392},
      {"MyMusic/Open Road.ogg", MusicFormat::kOgg, 2.0, 440},
  };
  for (const Track& t : tracks)
    demodata::WriteFile(tree.game, t.path,
                        Checked(testsupport::EncodeTone(t.format, t.seconds, 44100, 2, t.hz, 0.2), t.path));

  testsupport::WmvClip clip;
  for (const char* name : {"QTV", "Quellwerk", "EC_Intro", "EC_IntroIntl", "AttractMode", "SpielZiel"}) {
    const std::string path = std::string("Videos/") + name + ".wmv";
    demodata::WriteFile(tree.game, path, Checked(testsupport::EncodeWmv(clip), path));
  }

  testsupport::OgvClip ogv;
  demodata::WriteFile(tree.game, "FrontEnd2/Videos/Clip.ogv",
                      Checked(testsupport::BuildOgv(ogv), "FrontEnd2/Videos/Clip.ogv"));
}

demodata::Registrar g_Music(40, "music", WriteMusic);

}  // namespace
