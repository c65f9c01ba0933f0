// Opens arbitrary bytes as a WAVE file and fetches every sample it claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "kesh/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file = FuzzWriteFile(data, size, "-in.wav");
  String path;
  String_Ctor(&path);
  String_SetChars(&path, file.c_str());
  WaveFile w;
  WaveFile_Ctor(&w);
  if (WaveFile_Open(&w, &path)) {
    // The reader promises the data fits the file, so these sizes are bounded by the input.
    std::vector<float> all(w.DataSize / w.BytePerSample + 1), l(all.size()), r(all.size());
    std::vector<char> raw(w.DataSize + 1);
    WaveFile_FetchAll(&w, raw.data());
    WaveFile_FetchAllFloat(&w, all.data());
    WaveFile_FetchAllFloatStereo(&w, l.data(), r.data());
    WaveFile_FetchAllFloatMono(&w, l.data());
    WaveFile_IsDecodable(&w);
    char coding[64];
    WaveFile_DescribeCoding(&w, coding, sizeof coding);
    for (int first : {0, w.SampleNum / 2, w.SampleNum})
      WaveFile_FetchFrames(&w, raw.data(), first, w.Channel > 0 ? w.DataSize / (w.Channel * w.BytePerSample) : 0);
    for (int i : {-1, 0, 1, w.SampleNum - 1, w.SampleNum}) {
      WaveFile_FetchAt(&w, i);
      WaveFile_FetchLAt(&w, i);
      WaveFile_FetchRAt(&w, i);
    }
  }
  WaveFile_Dtor(&w);
  String_Dtor(&path);
  return 0;
}
