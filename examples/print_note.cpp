// Parses a resampler argument vector the way a front end does and prints
// what the note asks for: its length, volume, flags and pitch curve.
//
//   print_note in.wav out.wav C4 100 "g0B0H0P86" 52 650 120 -300 100 0 !120 "AA#3#AB"

#include <cstdio>

#include "quor/ResamplerPara.h"

int main(int argc, char** argv) {
  Quor_ResamplerPara para;
  Quor_ResamplerPara_Ctor(&para);
  const int parsed = Quor_ParsePara(&para, argc, argv);
  if (parsed == 1) {
    std::printf("input %s, output %s\n", String_GetChars(&para.Input), String_GetChars(&para.Output));
    std::printf("length %.3f s, volume %.0f %%, breathiness %.1f, gender %.1f\n",
                static_cast<double>(para.LengthRequire), static_cast<double>(para.Volume),
                static_cast<double>(para.Breathness), static_cast<double>(para.Gender));
    for (int i = 0; i <= para.Freq.X_Index; i++)
      std::printf("%8.4f s  %8.2f Hz\n", static_cast<double>(para.Freq.X[i]), static_cast<double>(para.Freq.Y[i]));
  }
  Quor_ResamplerPara_Dtor(&para);
  return parsed == 1 ? 0 : 1;
}
