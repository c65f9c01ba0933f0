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
#include "sorv/Report.h"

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
  Sorv_Reportf(SORV_REPORT_ERROR, "[Error] Invalid %s as '%s'.\n", what, arg);
}

// Ranges of the values (times in ms).
constexpr double kMaxMs = 600000;
constexpr double kMaxVelocity = 200;
constexpr double kMaxVolume = 200;
constexpr double kMaxModulation = 200;
constexpr double kMaxTempo = 1000;
constexpr double kMinBreath = 0.1;  // B below this is raised to it

// The digits of a decimal number: [sign] digits [. digits] [e [sign] digits],
// at least one digit before the exponent. Nothing else (no spaces, "inf",
// "nan" or hex).
struct Decimal {
  bool negative = false;
  std::string digits;  // integer and fraction digits, in order
  long exponent = 0;   // value = digits * 10^exponent
};

bool ReadDecimal(const char* p, const char* end, Decimal* d) {
  if (p < end && (*p == '+' || *p == '-')) d->negative = *p++ == '-';
  long fraction = 0;
  bool point = false;
  for (; p < end && ((*p >= '0' && *p <= '9') || (*p == '.' && !point)); p++) {
    if (*p == '.') {
      point = true;
      continue;
    }
    d->digits.push_back(*p);
    if (point) fraction++;
  }
  if (d->digits.empty()) return false;
  long exp = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    p++;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    if (p == end) return false;
    for (; p < end && *p >= '0' && *p <= '9'; p++)
      if (exp < 100000) exp = exp * 10 + (*p - '0');
    if (neg) exp = -exp;
  }
  if (p != end) return false;
  d->exponent = exp - fraction;
  return true;
}

// The whole text [p, end), surrounding spaces aside, as a finite number in
// [lo, hi].
bool ReadNumber(const char* p, const char* end, double lo, double hi, double* value) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
  Decimal d;
  if (!ReadDecimal(p, end, &d)) return false;
  const double v = std::strtod(std::string(p, end).c_str(), nullptr);
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  *value = v;
  return true;
}

bool ReadArg(const char* arg, double lo, double hi, double* value) {
  return ReadNumber(arg, arg + std::strlen(arg), lo, hi, value);
}

// Largest decimal scale kept for an exact length: 10^(3 + scale) * rate
// and digits * rate stay inside 128 bits.
constexpr int kMaxScale = 24;
constexpr int kMaxDigits = 18;

// A number of milliseconds already checked by ReadArg, exactly as
// *digits / 10^*scale (at most 18 significant digits and 24 decimals kept).
void ExactMs(const char* arg, long long* digits, int* scale) {
  *digits = 0;
  *scale = 0;
  const char* p = arg;
  const char* end = arg + std::strlen(arg);
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) end--;
  Decimal d;
  if (!ReadDecimal(p, end, &d) || d.negative) return;
  std::string m = d.digits;
  long e = d.exponent;
  m.erase(0, m.find_first_not_of('0'));
  while (!m.empty() && m.back() == '0') {
    m.pop_back();
    e++;
  }
  if (m.empty()) return;
  if (e >= 0) {
    // Whole milliseconds (the range check keeps them below 10^6).
    m.append(static_cast<size_t>(e), '0');
    e = 0;
  }
  // Drop what lies past the kept precision.
  long keep = static_cast<long>(m.size());
  if (keep > kMaxDigits) keep = kMaxDigits;
  if (-e - (static_cast<long>(m.size()) - keep) > kMaxScale) keep -= -e - (static_cast<long>(m.size()) - keep) - kMaxScale;
  if (keep <= 0) return;
  e += static_cast<long>(m.size()) - keep;
  m.resize(static_cast<size_t>(keep));
  long long v = 0;
  for (char c : m) v = v * 10 + (c - '0');
  *digits = v;
  *scale = static_cast<int>(-e);
}

// A note name: letter, at most one accidental, an octave number.
bool NoteNameIsStrict(const char* note) {
  const char* p = note;
  if (*p < 'A' || *p > 'G') return false;
  p++;
  if (*p == '#' || *p == 'b') p++;
  if (*p == '-') p++;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') p++;
  return p > digits && p - digits <= 3 && *p == '\0';
}

// Letters of flags that other resamplers read and editors send (OpenUtau's
// defaults g0B0H0P86 among them): taken without a word and ignored.
bool IsCommonFlag(char letter) { return std::strchr("AbCcDEeFGHhLMNnORSsTuWYZ", letter) != nullptr; }

// Reads the flag string; 0 (after its message) when a flag's number is
// not a number or outside the flag's range.
int ParseFlags(Quor_ResamplerPara* para, const char* flags) {
  const int len = static_cast<int>(std::strlen(flags));
  int i = 0;
  while (i < len) {
    const char letter = flags[i];
    int next = i + 1;
    while (next < len && !std::isalpha(static_cast<unsigned char>(flags[next]))) next++;
    const char* text = flags + i + 1;
    const char* text_end = flags + next;
    bool blank = true;
    for (const char* c = text; c < text_end; c++) blank = blank && (*c == ' ' || *c == '\t');
    double value = 0;
    double lo = -DBL_MAX, hi = DBL_MAX;
    bool needs_number = true;
    switch (letter) {
      case 'B': lo = 0; hi = 100; break;
      case 'g': lo = -99; hi = 99; break;
      case 'p': lo = 0; hi = 2; break;
      case 't': lo = -1200; hi = 1200; break;
      case 'P': lo = 0; hi = 100; break;
      case 'm': lo = 0; hi = 1; break;
      case 'd': break;
      default: needs_number = false;
    }
    const bool known = needs_number || letter == 'V' || IsCommonFlag(letter);
    const bool read = blank ? !needs_number : ReadNumber(text, text_end, lo, hi, &value);
    if (!read && known) {
      char what[16];
      std::snprintf(what, sizeof what, "flag '%c'", letter);
      PrintInvalid(what, flags);
      return 0;
    }
    switch (letter) {
      case 'B': para->Breathness = static_cast<float>(value < kMinBreath ? kMinBreath : value); break;
      case 'g': para->Gender = static_cast<float>(value); break;
      case 'd': para->DFlag = static_cast<float>(value); break;
      case 'p': para->PhaseSync = static_cast<float>(value); break;
      case 't': para->PitchShift = static_cast<float>(value); break;
      case 'P': para->PeakNorm = static_cast<float>(value); break;
      case 'm': para->PitchModelFlag = value >= 0.5 ? 1 : 0; break;
      case 'V': para->VFlag = 1; break;
      default:
        if (!known)
          Sorv_Reportf(SORV_REPORT_WARNING, "[Warning] Unrecognized flag '%c' with parameter %f.\n", letter,
                       std::atof(std::string(text, text_end).c_str()));
    }
    i = next;
  }
  return 1;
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
  para->LengthRequireDigits = -1;
  para->LengthRequireScale = 0;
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
  const double seconds = static_cast<double>(para->LengthRequire);
  const long long digits = para->LengthRequireDigits;
  const int scale = para->LengthRequireScale;
  if (digits >= 0 && scale >= 0 && scale <= kMaxScale && sr >= 0) {
    __int128 denominator = 1000;
    for (int i = 0; i < scale; i++) denominator *= 10;
    const double written = static_cast<double>(digits) / static_cast<double>(denominator);
    // The exact count while the milliseconds as written are what the field
    // holds (within its float precision).
    if (std::fabs(written - seconds) <= seconds * 1e-6 + 1e-9)
      return static_cast<long long>(static_cast<__int128>(digits) * sr / denominator);
  }
  return Quor_SecondsToSamples(seconds, sr);
}

long long Quor_SecondsToSamples(double seconds, int sr) {
  // One float step up absorbs the storage error of the milliseconds.
  return static_cast<long long>(std::floor(seconds * sr * (1.0 + FLT_EPSILON)));
}

void Quor_ResamplerPara_Dtor(Quor_ResamplerPara* para) {
  String_Dtor(&para->Input);
  String_Dtor(&para->Output);
  PMatch_Float_Float_Dtor(&para->Freq);
}

namespace {

constexpr const char* kUsage =
    "Usage: Quor_CLI <input file> <output file> <pitch percent>\n"
    "                <velocity> [<flags> [<offset> <length require>\n"
    "                [<fixed length> [<end blank> [<volume>\n"
    "                [<modulation> [<pitch bend>...]]]]]]]\n";

}  // namespace

void PrintUsageTo(std::FILE* stream) { std::fputs(kUsage, stream); }

void PrintUsage() { Sorv_Report(SORV_REPORT_NOTICE, kUsage); }

namespace {

// One checked numeric argument: 1 with *value set, or 0 after its message.
int Arg(const char* what, const char* arg, double lo, double hi, double* value) {
  if (ReadArg(arg, lo, hi, value)) return 1;
  PrintInvalid(what, arg);
  return 0;
}

}  // namespace

int Quor_ParsePara(Quor_ResamplerPara* para, int argc, char** argv) {
  if (argc < 5 || argc == 7 || argc > 14) {
    PrintUsage();
    return -1;
  }
  // Read from the last argument down, so the highest invalid one is reported.
  double v = 0;
  if (argc > 12) {
    // The tempo carries a one-character prefix ("!120"); an empty argument
    // has no number at all.
    const char* tempo_arg = argv[12];
    double tempo = 0;
    if (!tempo_arg[0] || !ReadArg(tempo_arg + 1, 0, kMaxTempo, &tempo) || !(tempo > 0)) {
      PrintInvalid("tempo", tempo_arg);
      return 0;
    }
    if (argc == 14) BuildBendCurve(para, argv[3], argv[13], static_cast<float>(tempo));
  }
  if (argc > 11) {
    if (!Arg("modulation", argv[11], -kMaxModulation, kMaxModulation, &v)) return 0;
    para->Modulation = static_cast<float>(v);
  }
  if (argc > 10) {
    if (!Arg("volume", argv[10], 0, kMaxVolume, &v)) return 0;
    para->Volume = static_cast<float>(v);
  }
  // Editors send a negative end blank (counted from the offset) for most
  // units.
  if (argc > 9) {
    if (!Arg("end blank", argv[9], -kMaxMs, kMaxMs, &v)) return 0;
    para->EndBlank = static_cast<float>(v * 0.001);
  }
  if (argc > 8) {
    // A fixed length of 0 is common (no fixed consonant part) and accepted.
    if (!Arg("fixed length", argv[8], 0, kMaxMs, &v)) return 0;
    para->FixedLength = static_cast<float>(v * 0.001);
  }
  if (argc > 7) {
    if (!Arg("length require", argv[7], 0, kMaxMs, &v)) return 0;
    para->LengthRequire = static_cast<float>(v * 0.001);
    ExactMs(argv[7], &para->LengthRequireDigits, &para->LengthRequireScale);
    if (!Arg("offset", argv[6], 0, kMaxMs, &v)) return 0;
    para->Offset = static_cast<float>(v * 0.001);
  }
  if (argc > 5 && !ParseFlags(para, argv[5])) return 0;
  if (!Arg("velocity", argv[4], 0, kMaxVelocity, &v)) return 0;
  para->Velocity = static_cast<float>(v);
  if (!NoteNameIsStrict(argv[3])) {
    PrintInvalid("pitch", argv[3]);
    return 0;
  }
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
