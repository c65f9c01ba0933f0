// Sinusoid analyser: the SinusoidalBase walk plus one model frame per analysed frame.

#include "mivo/Iterator/SinusoidIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

MIVO_SINUSOIDAL_ANALYSER_DEFINE(SinusoidIterlyzer, Float, float)
MIVO_SINUSOIDAL_ANALYSER_DEFINE(SinusoidIterlyzer, Double, double)
