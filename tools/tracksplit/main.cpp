// tracksplit: cuts a recorded track into one wave per unit, by a label file of
// start times and a word table of unit names in recording order.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../quor/include/quor/UnitName.h"
#include "LabelFile.h"
#include "Options.h"
#include "kesh/File.h"
#include "kesh/Scoped.h"
#include "kesh/String.h"
#include "kesh/TempFile.h"
#include "kesh/WaveFile.h"
#include "sorv/Container/Wave.h"

namespace {

const char kRegenerated[] = "RegeneratedTrack.txt";

using Settings = TracksplitOptions;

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
// a file that was written whole. A link of that name has its target replaced,
// but only when it stays in the current folder.
bool ExportWave(WaveFile* track, int first, int count, const std::string& word) {
  const std::string target = word + ".wav";
  kesh::OutputFile file(target, ".");
  if (!file.ok()) {
    std::fprintf(stderr, "[Error] Cannot write '%s': %s.\n", target.c_str(), file.error().c_str());
    return false;
  }
  String path;
  String_Ctor(&path);
  String_SetChars(&path, file.path().c_str());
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
  return ok && file.Commit();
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

// What a run reads and writes, released together however it ends.
struct Run {
  kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> track;  // channels mixed down
  kesh::Scoped<WaveFile, WaveFile_Ctor, WaveFile_Dtor> source;                       // the track as recorded
  kesh::Scoped<File, File_Ctor, File_Dtor> labels, table, regenText;
  // The label track goes to a temporary file that replaces it at the end.
  std::unique_ptr<kesh::OutputFile> regen;
};

// Opens the track, the label file, the word table and (with -r) the new
// label track. False with the message printed when one cannot be.
bool OpenRun(const Settings& settings, const char* wavPath, const char* labelPath, const char* recPath, Run* run) {
  if (!LoadTrack(wavPath, run->source, run->track)) return false;
  if (!File_OpenChars(run->labels, labelPath, 0)) {
    std::fputs("Cannot load label file.\n", stderr);
    return false;
  }
  if (!File_OpenChars(run->table, recPath, 0)) {
    std::fputs("Cannot load word table.\n", stderr);
    return false;
  }
  if (!settings.Regenerate) return true;
  run->regen.reset(new kesh::OutputFile(kRegenerated, "."));
  if (run->regen->ok() && File_OpenChars(run->regenText, run->regen->path().c_str(), 1)) return true;
  if (!run->regen->ok())
    std::fprintf(stderr, "[Error] Cannot write '%s': %s.\n", kRegenerated, run->regen->error().c_str());
  std::fprintf(stderr, "Cannot create '%s'.\n", kRegenerated);
  return false;
}

// The line "<start>\t<start>\t<word>" of the new label track.
void WriteLabel(File* to, float startTime, const std::string& word) {
  kesh::ScopedString line, number;
  CStrFloat(number, startTime);
  String_Copy(line, number);
  String_JoinChars(line, "\t");
  String_Join(line, number);
  String_JoinChars(line, "\t");
  String_JoinChars(line, word.c_str());
  File_WriteLine(to, line);
}

// Cuts the segment [start, end) of the track as <word>.wav (trimmed to its
// gates with -t) and writes its label. False when the wave could not be
// written. A word that is unsafe as a file name, or a segment whose labels
// are out of order, is reported and skipped.
bool CutSegment(const Settings& settings, Run* run, int start, int end, const std::string& word) {
  const float startTime = static_cast<float>(start) / static_cast<float>(run->track->SampleRate);
  if (!quor::UnitNameIsSafe(word.data(), static_cast<int>(word.size()))) {
    quor::ReportUnsafeUnitName(word.data(), static_cast<int>(word.size()));
    return true;
  }
  if (end < start) {
    std::fprintf(stderr, "[Warning] Labels out of order at %fs: segment '%s' skipped.\n",
                 static_cast<double>(startTime), word.c_str());
    return true;
  }
  // The labels are held inside the track, so the segment is read in place.
  const float* segment = run->track->Data + start;
  const int n = end - start;
  int from = 0, count = n;
  if (settings.Trim) {
    const int a = FirstAbove(segment, n, settings.NoiseGate);
    const int b = LastAbove(segment, n, settings.EndingGate);
    if (a < 0 || b < 0 || b - a <= 0) {
      std::fprintf(stderr, "Boundary detection failed for '%s'.\n", word.c_str());
    } else {
      from = a;
      count = b - a;
    }
  }
  bool exported = ExportWave(run->source, start + from, count, word);
  if (!exported) std::fprintf(stderr, "Exporting '%s' failed. Skipped.\n", (word + ".wav").c_str());
  if (settings.Regenerate) WriteLabel(run->regenText, startTime, word);
  return exported;
}

// Cuts every labelled segment. 0, or 1 when words ran short (the cutting
// stops there) or a segment could not be written (the others are still cut).
int CutSegments(const Settings& settings, Run* run) {
  const int sr = run->track->SampleRate;
  const int size = run->track->Size;
  std::vector<std::string> words;
  std::vector<int> starts;
  Tracksplit_ReadWords(run->table, &words);
  Tracksplit_ReadLabels(run->labels, sr, &starts);
  // Labels outside the track are held at its ends, so no segment reaches
  // beyond the recording (a stray huge time would otherwise ask for
  // gigabytes of silence).
  for (int& s : starts) s = s < 0 ? 0 : (s > size ? size : s);

  bool exportFailed = false;
  for (size_t j = 0; j < starts.size(); j++) {
    const int start = starts[j];
    const int end = j + 1 < starts.size() ? starts[j + 1] : size;
    if (j >= words.size()) {
      std::fprintf(stderr, "Insufficient records in word table.\n");
      std::fprintf(stderr, "Segmentation aborted at %fs.\n",
                   static_cast<double>(static_cast<float>(start) / static_cast<float>(sr)));
      return 1;
    }
    if (!CutSegment(settings, run, start, end, words[j])) exportFailed = true;
  }
  if (words.size() > starts.size())
    std::fprintf(stderr, "Warning: redundant records in word table starting from '%s'.\n",
                 words[starts.size()].c_str());
  // The other segments were still cut, but the run did not do all it was asked.
  return exportFailed ? 1 : 0;
}

// The label track of the segments cut (all of them, or those before a
// shortage of words) replaces the old one only when it was written whole.
// False with its message printed when it could not be.
bool CommitLabels(Run* run) {
  if (!run->regenText->IsOpen) return true;
  const bool flushed = File_Flush(run->regenText) == 1;
  File_Close(run->regenText);
  if (flushed && run->regen->Commit()) return true;
  std::fprintf(stderr, "[Error] Cannot write '%s'.\n", kRegenerated);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  const int parsed = TracksplitParseOptions(argc, argv, &settings);
  if (parsed >= 0) return parsed;
  Run run;
  if (!OpenRun(settings, settings.WavPath, settings.LabelPath, settings.RecPath, &run)) return 1;
  int status = CutSegments(settings, &run);
  if (!CommitLabels(&run)) status = 1;
  return status;
}
