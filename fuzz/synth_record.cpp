// A note rendered from an arbitrary unit record: the input is the DATA block
// of a database file, given a header with the matching checksum so that it
// passes the loader's integrity check; a record the loader and the
// program's checks accept is rendered (one second) from a small synthetic
// wave. What a record may ask is bounded, so memory stays bounded too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../tools/resampler/Resampler.cpp"
#include "FuzzUnit.h"
#include "kesh/CRC32.h"

namespace {

std::vector<uint8_t> FileImage(const uint8_t* block, size_t size) {
  std::vector<uint8_t> image(24 + size);
  std::memcpy(image.data(), "ZEPA", 4);
  const uint32_t crc = CRC32Sum(block, size, 0);
  for (int k = 0; k < 4; k++) image[4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  image[8] = 1;  // version
  std::memcpy(image.data() + 12, "DATA", 4);
  const uint64_t l = size;
  for (int k = 0; k < 8; k++) image[16 + k] = static_cast<uint8_t>(l >> (8 * k));
  if (size) std::memcpy(image.data() + 24, block, size);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FILE* quiet_out = freopen("/dev/null", "w", stdout);
  (void)quiet_out;
  static const std::vector<float> samples = FuzzUnitSamples();
  const std::vector<uint8_t> image = FileImage(data, size);
  resampler::Unit unit;
  if (Quor_ZEPA_LoadBuffer(&unit.entry, image.data(), static_cast<long long>(image.size())) != 1) return 0;
  Sorv_Wave_Float_Resize(&unit.wave, static_cast<int>(samples.size()));
  std::memcpy(unit.wave.Data, samples.data(), sizeof(float) * samples.size());
  unit.wave.SampleRate = 44100;
  resampler::DescribeWave(&unit.entry, &unit.wave);
  // The onset and invariant region come from the Lumo file: fixed here.
  unit.entry.VOT = 3000;
  unit.entry.InvarLeft = 6000;
  unit.entry.InvarRight = 16000;

  const char* args[] = {"Quor_CLI", "unit.wav", "out.wav", "A3", "100", "g0B50", "20", "1000",
                        "60", "-300", "100", "0", "!120", "AA#20#"};
  Quor_ResamplerPara para;
  Quor_ResamplerPara_Ctor(&para);
  if (Quor_ParsePara(&para, 14, const_cast<char**>(args)) == 1 && resampler::CheckEntry(&unit.entry).empty() &&
      resampler::CheckNoteCost(&unit.entry, Quor_NoteSamples(&para, 44100)).empty()) {
    // The built-in model, and the neutral one a bare voicebank gets (it
    // reads the recording's noise from the wave).
    Mivo_PitchModel model;
    Mivo_PitchModel_Ctor(&model);
    Sorv_Wave_Float note;
    Sorv_Wave_Float_Ctor(&note);
    for (int neutral = 0; neutral < 2; neutral++) {
      if (neutral) Mivo_PitchModel_SetNeutral(&model);
      if (Quor_SynthNote(&note, &unit.wave, &unit.entry, &model, &para) == 1 && note.Size != 44100) __builtin_trap();
    }
    Sorv_Wave_Float_Dtor(&note);
    Mivo_PitchModel_Dtor(&model);
  }
  Quor_ResamplerPara_Dtor(&para);
  return 0;
}
