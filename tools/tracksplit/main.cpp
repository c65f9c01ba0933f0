// tracksplit: cuts a recorded track into one wave per unit, by a label file of
// start times and a word table of unit names in recording order.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../quor/include/quor/UnitName.h"
#include "LabelFile.h"
#include "kesh/File.h"
#include "kesh/String.h"
#include "kesh/WaveFile.h"
#include "sorv/Container/Wave.h"

namespace {

const char kUsage[] = "Usage: tracksplit [-r] [-t] [-g noisegate] [-e endinggate] [-h] wavfile labelfile recfile";
const char kRegenerated[] = "RegeneratedTrack.txt";

struct Settings {
  bool regenerate = false;
  bool trim = false;
  float noiseGate = 0.005f;
  float endingGate = 0.01f;
};

// Index of the first / last of the n samples at x beyond +-gate, or -1.
int FirstAbove(const float* x, int n, float gate) {
  for (int i = 0; i < n; i++)
    if (x[i] > gate || x[i] < -gate) return i;
  return -1;
}
int LastAbove(const float* x, int n, float gate) {
  for (int i = n; i-- > 0;)
    if (x[i] > gate || x[i] < -gate) return i;
  return -1;
}

// Frames copied per block when a segment is written.
constexpr int kCopyFrames = 16384;

// Writes the frames [first, first + count) of the track as <word>.wav, byte
// for byte in the track's own coding, channels and rate (cutting changes no
// sample); an existing file of that name is replaced atomically, and only by
// a file that was written whole.
bool ExportWave(WaveFile* track, int first, int count, const std::string& word) {
  const std::string target = word + ".wav";
  const std::string temp = quor::CreateTempBeside(target);
  if (temp.empty()) return false;
  String path;
  String_Ctor(&path);
  String_SetChars(&path, temp.c_str());
  WaveFile out;
  WaveFile_Ctor(&out);
  const int frameBytes = track->Channel * track->BytePerSample;
  WaveFile_SetFormatLike(&out, track);
  std::vector<unsigned char> block(static_cast<size_t>(kCopyFrames) * static_cast<size_t>(frameBytes));
  bool ok = WaveFile_Save(&out, &path) == 1;
  int written = 0;
  while (ok && written < count) {
    const int n = count - written < kCopyFrames ? count - written : kCopyFrames;
    ok = WaveFile_FetchFrames(track, block.data(), first + written, n) == n;
    if (ok) File_Write_Buffer(&out, block.data(), static_cast<int64_t>(n) * frameBytes);
    written += n;
  }
  if (ok) {
    out.FramesWritten = count;
    ok = WaveFile_FinishWrite(&out) == 1;
  }
  WaveFile_Dtor(&out);
  String_Dtor(&path);
  if (ok) return quor::ReplaceWithTemp(temp, target);
  std::remove(temp.c_str());
  return false;
}

// Opens the track for copying and loads its samples (channels mixed down)
// for the gates. False, with the message printed, when it cannot.
bool LoadTrack(const char* wavPath, WaveFile* source, Sorv_Wave_Float* track) {
  String path;
  String_Ctor(&path);
  String_SetChars(&path, wavPath);
  bool ok = false;
  if (WaveFile_Open(source, &path) != 1) {
    std::fputs("Cannot load wave file.\n", stderr);
  } else if (!WaveFile_IsDecodable(source)) {
    // Its samples would come out as silence or noise.
    char coding[64];
    WaveFile_DescribeCoding(source, coding, sizeof coding);
    std::fprintf(stderr, "[Error] Cannot load '%s': %s samples are not supported.\n", wavPath, coding);
  } else if (Sorv_Wave_Float_FromFile(track, &path) != 1 || track->Size != source->SampleNum) {
    std::fputs("Cannot load wave file.\n", stderr);
  } else {
    ok = true;
  }
  String_Dtor(&path);
  return ok;
}

int Run(const Settings& settings, const char* wavPath, const char* labelPath, const char* recPath) {
  Sorv_Wave_Float track;
  Sorv_Wave_Float_Ctor(&track);
  WaveFile source;
  WaveFile_Ctor(&source);
  File labels, table, regen;
  File_Ctor(&labels);
  File_Ctor(&table);
  File_Ctor(&regen);
  int status = 0;
  if (!LoadTrack(wavPath, &source, &track)) {
    status = 1;
  } else if (!File_OpenChars(&labels, labelPath, 0)) {
    std::fputs("Cannot load label file.\n", stderr);
    status = 1;
  } else if (!File_OpenChars(&table, recPath, 0)) {
    std::fputs("Cannot load word table.\n", stderr);
    status = 1;
  } else if (settings.regenerate && !File_OpenChars(&regen, kRegenerated, 1)) {
    std::fprintf(stderr, "Cannot create '%s'.\n", kRegenerated);
    status = 1;
  }

  if (status == 0) {
    const int sr = track.SampleRate;
    std::vector<std::string> words;
    std::vector<int> starts;
    Tracksplit_ReadWords(&table, &words);
    Tracksplit_ReadLabels(&labels, sr, &starts);
    // Labels outside the track are held at its ends, so no segment reaches
    // beyond the recording (a stray huge time would otherwise ask for
    // gigabytes of silence).
    for (int& s : starts) s = s < 0 ? 0 : (s > track.Size ? track.Size : s);

    String line, number;
    String_Ctor(&line);
    String_Ctor(&number);
    size_t j = 0;
    for (; j < starts.size(); j++) {
      const int start = starts[j];
      const int end = j + 1 < starts.size() ? starts[j + 1] : track.Size;
      const float startTime = static_cast<float>(start) / static_cast<float>(sr);
      if (j >= words.size()) {
        std::fprintf(stderr, "Insufficient records in word table.\n");
        std::fprintf(stderr, "Segmentation aborted at %fs.\n", static_cast<double>(startTime));
        status = 1;
        break;
      }
      const std::string& word = words[j];
      if (!quor::UnitNameIsSafe(word.data(), static_cast<int>(word.size()))) {
        quor::ReportUnsafeUnitName(word.data(), static_cast<int>(word.size()));
        continue;
      }
      if (end < start) {
        std::fprintf(stderr, "Labels out of order at %fs: segment '%s' skipped.\n",
                     static_cast<double>(startTime), word.c_str());
        continue;
      }
      // The labels are held inside the track, so the segment is read in place.
      const float* segment = track.Data + start;
      const int n = end - start;

      int from = 0, count = n;
      if (settings.trim) {
        const int a = FirstAbove(segment, n, settings.noiseGate);
        const int b = LastAbove(segment, n, settings.endingGate);
        if (a < 0 || b < 0 || b - a <= 0) {
          std::fprintf(stderr, "Boundary detection failed for '%s'.\n", word.c_str());
        } else {
          from = a;
          count = b - a;
        }
      }
      if (!ExportWave(&source, start + from, count, word)) {
        std::fprintf(stderr, "Exporting '%s' failed. Skipped.\n", (word + ".wav").c_str());
      }
      if (settings.regenerate) {
        CStrFloat(&number, startTime);
        String_Copy(&line, &number);
        String_JoinChars(&line, "\t");
        String_Join(&line, &number);
        String_JoinChars(&line, "\t");
        String_JoinChars(&line, word.c_str());
        File_WriteLine(&regen, &line);
      }
    }
    if (status == 0 && words.size() > starts.size())
      std::fprintf(stderr, "Warning: redundant records in word table starting from '%s'.\n",
                   words[starts.size()].c_str());
    String_Dtor(&number);
    String_Dtor(&line);
  }

  // The label track written so far must all have reached the disk.
  if (regen.IsOpen && File_Flush(&regen) != 1) {
    std::fprintf(stderr, "Cannot write '%s'.\n", kRegenerated);
    status = 1;
  }
  File_Dtor(&regen);
  File_Dtor(&table);
  File_Dtor(&labels);
  WaveFile_Dtor(&source);
  Sorv_Wave_Float_Dtor(&track);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  int c;
  while ((c = getopt(argc, argv, "rtg:e:")) != -1) {
    switch (c) {
      case 'r': settings.regenerate = true; break;
      case 't': settings.trim = true; break;
      case 'g': settings.noiseGate = static_cast<float>(std::atof(optarg)); break;
      case 'e': settings.endingGate = static_cast<float>(std::atof(optarg)); break;
      default:
        std::puts(kUsage);
        return 1;
    }
  }
  const char* names[] = {"wavfile", "labelfile", "recfile"};
  const char* args[3] = {nullptr, nullptr, nullptr};
  for (int i = optind, k = 0; i < argc; i++, k++) {
    if (k < 3)
      args[k] = argv[i];
    else
      std::fprintf(stderr, "Warning: redundant argument '%s'.\n", argv[i]);
  }
  for (int k = 0; k < 3; k++) {
    if (!args[k]) {
      std::fprintf(stderr, "Missing argument '%s'.\n", names[k]);
      return 1;
    }
  }
  return Run(settings, args[0], args[1], args[2]);
}
