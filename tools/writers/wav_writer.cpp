#include "writers/wav_writer.h"

#include <cmath>
#include <fstream>

#include "writers/byte_writer.h"

namespace testsupport {

std::string BuildWav(const WavFile& wav) {
  ByteWriter data;
  for (int16_t s : wav.samples) {
    if (wav.bits == 8)
      data.U8(uint8_t((s >> 8) + 128));
    else if (wav.bits == 24)
      data.U8(0).U16(uint16_t(s));
    else
      data.U16(uint16_t(s));
  }
  ByteWriter w;
  const uint16_t block = uint16_t(wav.channels * wav.bits / 8);
  w.Chars("RIFF").U32(0).Chars("WAVE");
  w.Chars("fmt ").U32(16u + wav.fmtExtraBytes);
  w.U16(wav.formatTag).U16(wav.channels).U32(wav.rate).U32(wav.rate * block).U16(block).U16(wav.bits);
  if (wav.fmtExtraBytes >= 2) {
    w.U16(uint16_t(wav.fmtExtraBytes - 2)).Zeros(wav.fmtExtraBytes - 2u);
  } else {
    w.Zeros(wav.fmtExtraBytes);
  }
  for (const WavChunk& c : wav.chunksBeforeData)
    w.FixedString(c.id, 4).U32(uint32_t(c.bytes.size())).Chars(c.bytes);
  w.Chars("data").U32(wav.dataSizeOverride >= 0 ? uint32_t(wav.dataSizeOverride) : uint32_t(data.size()));
  w.Append(data);
  w.PatchU32(4, uint32_t(w.size() - 8));
  return w.str();
}

bool WriteWav(const std::string& path, const WavFile& wav) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = BuildWav(wav);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

std::vector<int16_t> SineSamples(uint32_t frames, double hz, uint32_t rate, double amplitude) {
  std::vector<int16_t> s(frames);
  for (uint32_t i = 0; i < frames; ++i)
    s[i] = int16_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate)));
  return s;
}

std::vector<int16_t> NoiseSamples(uint32_t frames, uint32_t seed, double amplitude) {
  std::vector<int16_t> s(frames);
  uint32_t state = seed ? seed : 1;
  for (uint32_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    s[i] = int16_t(std::lround(amplitude * (double(int32_t(state) >> 16) / 32768.0)));
  }
  return s;
}

namespace {

// A sound shaped from noise and tones: `tone` Hz (0 none) over noise, with a
// fade at both ends so that looping does not click.
std::string Synth(uint32_t rate, uint32_t frames, double tone, double noise, double toneAmp, uint32_t seed,
                  double decay) {
  WavFile w;
  w.rate = rate;
  std::vector<int16_t> n = NoiseSamples(frames, seed, 1.0 * 32767);
  w.samples.resize(frames);
  double lp = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    lp += 0.15 * (n[i] - lp);  // soften the noise
    double v =
        noise * lp + (tone > 0 ? toneAmp * 32767 * std::sin(2 * 3.14159265358979 * tone * i / rate) : 0);
    if (decay > 0) v *= std::exp(-decay * i / rate);
    const uint32_t edge = rate / 100;
    if (i < edge) v *= double(i) / edge;
    if (frames - i < edge) v *= double(frames - i) / edge;
    w.samples[i] = int16_t(std::lround(std::fmax(-32767, std::fmin(32767, v))));
  }
  return BuildWav(w);
}

// A seamless loop of one second: the harmonics `partials` of `hz` (whole
// hertz, so every partial ends its second on a whole period) at amplitudes
// 1/k^`tilt`, and `noise` of softened noise that wraps around too. Peak
// `peak` of full scale.
std::string Loop(uint32_t rate, double hz, int partials, double tilt, double noise, uint32_t seed,
                 double peak) {
  WavFile w;
  w.rate = rate;
  const std::vector<int16_t> n = NoiseSamples(rate, seed, 32767);
  // The filter runs twice round the loop, so that its end meets its start.
  std::vector<double> soft(rate);
  double lp = 0;
  for (uint32_t pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < rate; ++i) {
      lp += 0.2 * (n[i] / 32767.0 - lp);
      if (pass == 1) soft[i] = lp;
    }
  std::vector<double> v(rate);
  double top = 1e-9;
  for (uint32_t i = 0; i < rate; ++i) {
    double x = noise * soft[i];
    for (int k = 1; k <= partials; ++k)
      x += std::sin(2 * 3.14159265358979 * hz * k * i / rate) / std::pow(double(k), tilt);
    v[i] = x;
    top = std::fmax(top, std::fabs(x));
  }
  w.samples.resize(rate);
  for (uint32_t i = 0; i < rate; ++i) w.samples[i] = int16_t(std::lround(v[i] / top * peak * 32767));
  return BuildWav(w);
}

// A one-shot tone gliding from `from` to `to` hertz over `seconds`, fading
// out by `decay`.
std::string Glide(uint32_t rate, double seconds, double from, double to, double decay, double peak) {
  WavFile w;
  w.rate = rate;
  const uint32_t frames = uint32_t(seconds * rate);
  w.samples.resize(frames);
  double phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = double(i) / frames;
    phase += 2 * 3.14159265358979 * (from + (to - from) * t) / rate;
    const double attack = std::fmin(1.0, i / (0.005 * rate));
    w.samples[i] =
        int16_t(std::lround(peak * 32767 * attack * std::exp(-decay * i / rate) * std::sin(phase)));
  }
  return BuildWav(w);
}

}  // namespace

std::vector<NamedFile> DemoEngineSamples() {
  const uint32_t r = 22050;
  std::vector<NamedFile> files;
  // Engine sets 1 (the coupe: a bright four) and 2 (the hauler: a deep,
  // rough six). The engine layers sound at their rpm's firing rate, so each
  // is audibly higher than the one below it; the exhaust layers rumble an
  // octave lower with more noise.
  const struct {
    int set;
    double perRpm;  // firing rate in hertz per rpm
    int partials;
    double tilt, noise;
  } sets[] = {{1, 1.0 / 30.0, 6, 1.0, 0.15}, {2, 1.0 / 40.0, 10, 0.7, 0.4}};
  for (const auto& e : sets) {
    const std::string n = std::to_string(e.set);
    for (int rpm : {2000, 4000, 6000}) {
      const double hz = std::round(rpm * e.perRpm);
      const std::string at = std::to_string(rpm);
      files.push_back({"Motoren2/m_ms_" + n + "_" + at + ".wav",
                       Loop(r, hz, e.partials, e.tilt, e.noise, uint32_t(rpm + e.set), 0.5)});
      files.push_back({"Motoren2/m_ap_" + n + "_" + at + ".wav",
                       Loop(r, std::round(hz / 2), 4, 1.2, e.noise + 0.5, uint32_t(rpm + 7 * e.set), 0.5)});
    }
    files.push_back({"Motoren2/m_saug_" + n + ".wav", Loop(r, 0, 0, 1, 1.0, uint32_t(31 + e.set), 0.4)});
    files.push_back(
        {"Motoren2/m_last_" + n + ".wav", Loop(r, 90.0 / e.set, 8, 0.8, 0.3, uint32_t(41 + e.set), 0.5)});
  }
  files.push_back({"Motoren2/m_dzb.wav", Synth(r, r / 4, 140, 0.5, 0.6, 51, 10)});  // the limiter cuts in
  files.push_back({"Motoren2/ge_scht.wav", Glide(r, 0.15, 190, 150, 25, 0.6)});     // shift up
  files.push_back({"Motoren2/ge_schd.wav", Glide(r, 0.2, 120, 90, 18, 0.6)});       // shift down
  files.push_back({"Motoren2/ge_schr.wav", Glide(r, 0.3, 700, 900, 8, 0.4)});       // into reverse
  // The horns: a two-tone for the coupe, a low trumpet for the hauler.
  files.push_back({"Autos/Demo/Hupe.wav", Loop(r, 100, 5, 1.0, 0, 61, 0.5)});
  files.push_back({"Autos/Hauler/Hupe.wav", Loop(r, 55, 9, 0.6, 0, 62, 0.5)});
  return files;
}

std::vector<NamedFile> DemoScenarioSamples() {
  const uint32_t r = 22050;
  return {
      {"Sounds/Generator.wav", Loop(r, 50, 12, 0.9, 0.2, 71, 0.5)},  // a generator humming by the road
      {"Sounds/Vogel.wav", Glide(r, 0.25, 2600, 3900, 9, 0.4)},      // a bird, now and then
      {"Sounds/Plattform.wav", Loop(r, 37, 6, 1.1, 0.6, 73, 0.4)},   // the travelling platform's motor
      {"Sounds/Schild.wav", Loop(r, 311, 3, 1.5, 0.3, 74, 0.2)},     // the turning sign creaks
  };
}

std::vector<NamedFile> DemoRaceSamples() {
  const uint32_t r = 22050;
  return {
      {"Sounds/rb_asph.wav", Synth(r, r / 2, 1800, 0.1, 0.4, 14, 0)},  // squeal on asphalt
      {"Sounds/rb_gras.wav", Synth(r, r / 2, 0, 0.4, 0, 15, 0)},       // slide on grass
      {"Sounds/rb_schot.wav", Synth(r, r / 2, 0, 0.6, 0, 16, 0)},      // slide on gravel
      {"Sounds/ru_asph.wav", Synth(r, r, 0, 0.5, 0, 11, 0)},           // rolling on asphalt
      {"Sounds/ru_gras.wav", Synth(r, r, 0, 0.3, 0, 12, 0)},           // rolling on grass
      {"Sounds/ru_scho.wav", Synth(r, r, 0, 0.7, 0, 13, 0)},           // rolling on gravel
      {"Sounds/fa_wind.wav", Synth(r, r, 0, 0.35, 0, 17, 0)},          // wind
      {"Sounds/fg_motor.wav", Synth(r, r, 55, 0.9, 0.5, 23, 2)},       // engine blows
      {"Sounds/rd_eier.wav", Synth(r, r / 2, 90, 0.2, 0.3, 18, 0)},    // wobbling wheel
      {"Sounds/rd_platz.wav", Synth(r, r / 4, 0, 1.0, 0, 24, 12)},     // tyre bursts
      {"Sounds/ge_ausf.wav", Synth(r, r / 2, 0, 0.8, 0, 19, 6)},       // gear knock
      {"Sounds/waypoint.wav", Synth(r, r / 3, 880, 0, 0.5, 20, 5)},    // waypoint chime
      {"Sounds/nb_einse.wav", Synth(r, r / 2, 0, 0.8, 0, 21, 3)},      // nitro
      {"Sounds/Sirene.wav", Synth(r, r, 660, 0, 0.5, 22, 0)},          // siren
  };
}

}  // namespace testsupport
