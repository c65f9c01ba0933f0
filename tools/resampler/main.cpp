// Quor_CLI: renders one note for a singing-synthesis editor. The working is
// in Resampler.cpp so tests and benchmarks can reach it.

#include "Resampler.h"

int main(int argc, char** argv) { return resampler::Main(argc, argv); }
