// Sinusoid analyser: the SinusoidalBase walk plus one model frame per analysed frame.
// The walk and the analyser driver are in Iterator/SinusoidalAnalysis.h and
// Iterator/SinusoidalBase.cpp; the frame model (peak measurement and the
// harmonic search in SearchHarmonics) is in SinusoidalModel.cpp.

#include "mivo/Iterator/SinusoidIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

MIVO_SINUSOIDAL_ANALYSER_DEFINE(SinusoidIterlyzer, Float, float)
MIVO_SINUSOIDAL_ANALYSER_DEFINE(SinusoidIterlyzer, Double, double)
