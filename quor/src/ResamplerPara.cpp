#include "quor/ResamplerPara.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kesh/Base64.h"
#include "kesh/File.h"
#include "kesh/Tune.h"

namespace {

// Consecutive pitch-bend values are 5/480 of a beat apart.
constexpr float kBendBeatStep = 0.010416667f;
// A run "#N#" reads at most this many characters of N.
constexpr int kRunDigits = 16;
// Upper bound on the decoded length (about 22 minutes of bend at 120 BPM,
// longer than any note a resampler renders), so that a hostile run number
// cannot ask for a huge curve.
constexpr long kMaxBendValues = 1L << 18;

// Reads the run that starts with the '#' at s[pos]: *count := its number
// (0 when not positive), and returns the index after the closing '#' (or
// the end of the text when it has none).
int ReadRun(const char* s, int len, int pos, long* count) {
  int start = pos + 1, end = start;
  while (end < len && s[end] != '#') end++;
  char digits[kRunDigits + 1];
  int n = end - start < kRunDigits ? end - start : kRunDigits;
  std::memcpy(digits, s + start, n);
  digits[n] = '\0';
  long value = std::strtol(digits, nullptr, 10);
  *count = value > 0 ? (value < kMaxBendValues ? value : kMaxBendValues) : 0;
  return end < len ? end + 1 : len;
}

// Raw 12-bit bend value to cents: 2049..4095 are negative.
int BendCents(int v) { return v >= 2049 ? v - 4096 : v; }

void PrintInvalid(const char* what, const char* arg) {
  std::fprintf(stderr, "[Error] Invalid %s as '%s'.\n", what, arg);
}

void ParseFlags(Quor_ResamplerPara* para, const char* flags) {
  const int len = static_cast<int>(std::strlen(flags));
  int i = 0;
  while (i < len) {
    const char letter = flags[i];
    const float value = static_cast<float>(std::atof(flags + i + 1));
    switch (letter) {
      case 'B':
        if (value < 0) std::fprintf(stderr, "[Warning] Invalid breathness parameter.\n");
        para->Breathness = value < 0.1f ? 0.1f : value;
        break;
      case 'g':
        para->Gender = value;
        if (value <= 0) std::fprintf(stderr, "[Warning] Invalid gender parameter.\n");
        break;
      case 'd':
        para->DFlag = value;
        break;
      case 'p':
        para->PhaseSync = value;
        if (value < 0) std::fprintf(stderr, "[Warning] Invalid phase synchronicity.\n");
        break;
      case 'V':
        para->VFlag = 1;
        break;
      case 't':
        para->PitchShift = value;
        break;
      case 'P':
        para->PeakNorm = value;
        break;
      default:
        std::fprintf(stderr, "[Warning] Unrecognized flag '%c' with parameter %f.\n", letter,
                     static_cast<double>(value));
    }
    i++;
    while (i < len && !std::isalpha(static_cast<unsigned char>(flags[i]))) i++;
  }
}

float NoteFrequency(const char* note) {
  String name;
  String_Ctor(&name);
  String_SetChars(&name, note);
  float f = Tune_SPNToFreq_Float(&name);
  String_Dtor(&name);
  return f;
}

void BuildBendCurve(Quor_ResamplerPara* para, const char* note, const char* bend, float tempo) {
  String s;
  String_Ctor(&s);
  String_SetChars(&s, bend);
  const int n = Quor_Pitchbend_GetLength(&s);
  std::vector<uint16_t> values(n, 0);
  Quor_Pitchbend_Decode(values.data(), &s);
  const float base = NoteFrequency(note);
  for (int i = 0; i < n; i++) {
    float t = Tune_BeatToTime_Float(tempo, static_cast<float>(i) * kBendBeatStep);
    PMatch_Float_Float_AddPair(&para->Freq, t,
                               Tune_AddCentToFreq_Float(base, static_cast<float>(BendCents(values[i]))));
  }
  String_Dtor(&s);
}

}  // namespace

void Quor_ResamplerPara_Ctor(Quor_ResamplerPara* para) {
  String_Ctor(&para->Input);
  String_Ctor(&para->Output);
  para->Offset = 0;
  para->EndBlank = 0;
  para->LengthRequire = -1;
  para->FixedLength = 0;
  para->Velocity = 0;
  para->Volume = 100;
  para->Modulation = 0;
  para->Breathness = 50;
  para->Gender = 0;
  para->PitchShift = 0;
  para->PeakNorm = 86;
  para->PitchModelFlag = 0;
  para->DFlag = 0;
  para->PhaseSync = 1;
  para->VFlag = 0;
  PMatch_Float_Float_Ctor(&para->Freq);
}

void Quor_ParseFlags(Quor_ResamplerPara* para, const char* flags) { ParseFlags(para, flags); }

long long Quor_NoteSamples(const Quor_ResamplerPara* para, int sr) {
  if (para->LengthRequire < 0) return -1;
  // One float step up absorbs the storage error of the milliseconds.
  return static_cast<long long>(std::floor(static_cast<double>(para->LengthRequire) * sr * (1.0 + FLT_EPSILON)));
}

void Quor_ResamplerPara_Dtor(Quor_ResamplerPara* para) {
  String_Dtor(&para->Input);
  String_Dtor(&para->Output);
  PMatch_Float_Float_Dtor(&para->Freq);
}

void PrintUsage() {
  std::puts(
      "Usage: Quor_CLI <input file> <output file> <pitch percent>\n"
      "                <velocity> [<flags> [<offset> <length require>\n"
      "                [<fixed length> [<end blank> [<volume>\n"
      "                [<modulation> [<pitch bend>...]]]]]]]");
}

int Quor_ParsePara(Quor_ResamplerPara* para, int argc, char** argv) {
  if (argc < 5 || argc == 7 || argc > 14) {
    PrintUsage();
    return -1;
  }
  // Read from the last argument down, so the highest invalid one is reported.
  if (argc == 14) {
    // The tempo carries a one-character prefix ("!120"); an empty argument
    // has no number at all.
    const char* tempo_arg = argv[12];
    const float tempo = tempo_arg[0] ? static_cast<float>(std::atof(tempo_arg + 1)) : 0.0f;
    if (!(tempo > 0)) {
      PrintInvalid("tempo", tempo_arg);
      return 0;
    }
    BuildBendCurve(para, argv[3], argv[13], tempo);
  }
  if (argc > 11) para->Modulation = static_cast<float>(std::atof(argv[11]));
  if (argc > 10) {
    para->Volume = static_cast<float>(std::atof(argv[10]));
    if (para->Volume < 0) return PrintInvalid("volume", argv[10]), 0;
  }
  // Editors send a negative end blank (counted from the offset) for most
  // units; synthesis does not read it, so it is stored as given.
  if (argc > 9) para->EndBlank = static_cast<float>(std::atof(argv[9]) * 0.001);
  if (argc > 8) {
    // A fixed length of 0 is common (no fixed consonant part) and accepted.
    para->FixedLength = static_cast<float>(std::atof(argv[8]) * 0.001);
    if (para->FixedLength < 0) return PrintInvalid("fixed length", argv[8]), 0;
  }
  if (argc > 7) {
    para->LengthRequire = static_cast<float>(std::atof(argv[7]) * 0.001);
    if (para->LengthRequire < 0) return PrintInvalid("length require", argv[7]), 0;
    para->Offset = static_cast<float>(std::atof(argv[6]) * 0.001);
    if (para->Offset < 0) return PrintInvalid("offset", argv[6]), 0;
  }
  if (argc > 5) ParseFlags(para, argv[5]);
  para->Velocity = static_cast<float>(std::atof(argv[4]));
  if (para->Velocity < 0) return PrintInvalid("velocity", argv[4]), 0;
  if (argc < 14) PMatch_Float_Float_AddPair(&para->Freq, 0.0f, NoteFrequency(argv[3]));
  String_SetChars(&para->Input, argv[1]);
  String_SetChars(&para->Output, argv[2]);
  return 1;
}

int Quor_Pitchbend_GetLength(const String* s) {
  const char* text = s->Data;
  const int len = String_GetLength(s);
  long halves = 0, runs = 0;
  for (int pos = 0; pos < len;) {
    if (text[pos] == '#') {
      long count;
      pos = ReadRun(text, len, pos, &count);
      runs += count;
    } else {
      halves++;
      pos++;
    }
  }
  long total = halves / 2 + runs;
  return static_cast<int>(total < kMaxBendValues ? total : kMaxBendValues);
}

void Quor_Pitchbend_Decode(uint16_t* dst, const String* s) {
  // Bounded by the count on its own, so that no string can make it write more.
  const int capacity = Quor_Pitchbend_GetLength(s);
  const char* text = s->Data;
  const int len = String_GetLength(s);
  int out = 0;
  for (int pos = 0; pos < len && out < capacity;) {
    if (text[pos] == '#') {
      long count;
      pos = ReadRun(text, len, pos, &count);
      const uint16_t last = out > 0 ? dst[out - 1] : 0;
      for (long k = 0; k < count && out < capacity; k++) dst[out++] = last;
    } else if (pos + 1 < len && text[pos + 1] != '#') {
      dst[out++] = static_cast<uint16_t>(Base64_Decode_Int12(text + pos));
      pos += 2;
    } else {
      pos++;  // a lone character at the end of a stretch carries no whole value
    }
  }
}

void Quor_Oto_Entry_Ctor(Quor_Oto_Entry* oto) {
  String_Ctor(&oto->Name);
  String_Ctor(&oto->Alias);
}

void Quor_Oto_Entry_Dtor(Quor_Oto_Entry* oto) {
  String_Dtor(&oto->Name);
  String_Dtor(&oto->Alias);
}

namespace {

// Fills `oto` from the text after "<key>.": alias up to the first comma after
// '=', then five comma-separated numbers in ms (an empty or missing one is 0).
void ReadOtoLine(Quor_Oto_Entry* oto, const char* line, int len) {
  const char* end = line + len;
  const char* eq = static_cast<const char*>(std::memchr(line, '=', len));
  const char* alias_begin = eq ? eq + 1 : end;
  const char* comma = static_cast<const char*>(std::memchr(alias_begin, ',', end - alias_begin));
  const char* alias_end = comma ? comma : end;
  std::string alias(alias_begin, alias_end);
  String_SetChars(&oto->Alias, alias.c_str());

  double field[5] = {0, 0, 0, 0, 0};
  const char* p = comma ? comma + 1 : end;
  for (int k = 0; k < 5 && p < end; k++) {
    const char* next = static_cast<const char*>(std::memchr(p, ',', end - p));
    const char* field_end = next ? next : end;
    field[k] = std::atof(std::string(p, field_end).c_str());
    p = next ? next + 1 : end;
  }
  oto->Offset = static_cast<float>(field[0] * 0.001);
  oto->ConsonantEnd = static_cast<float>((field[0] + field[1]) * 0.001);
  oto->Cutoff = static_cast<float>(field[2] * 0.001);
  oto->PreutteranceAt = static_cast<float>((field[0] + field[3]) * 0.001);
  oto->Overlap = static_cast<float>(field[4] * 0.001);
}

}  // namespace

int Quor_Oto_LoadEntry(Quor_Oto_Entry* oto, const String* name, const String* path) {
  File f;
  File_Ctor(&f);
  if (!File_Open(&f, path, 0)) {
    File_Dtor(&f);
    return 0;
  }
  String line, want;
  String_Ctor(&line);
  String_Ctor(&want);
  String_Copy(&want, name);
  const std::string key_wanted(String_GetChars(&want), String_GetLength(&want));
  int found = 0;
  bool first = true;
  while (!found && File_GetPosition(&f) < File_GetLength(&f)) {
    File_ReadLine(&f, &line);
    const char* text = String_GetChars(&line);
    int len = String_GetLength(&line);
    if (first && len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
      text += 3;  // byte-order mark of the first line
      len -= 3;
    }
    first = false;
    if (len > 0 && text[len - 1] == '\r') len--;
    const char* dot = static_cast<const char*>(std::memchr(text, '.', len));
    if (!dot || std::string(text, dot) != key_wanted) continue;
    String_Copy(&oto->Name, name);
    ReadOtoLine(oto, text, len);
    found = 1;
  }
  String_Dtor(&line);
  String_Dtor(&want);
  File_Dtor(&f);
  return found;
}
