// HNM analyser: the SinusoidalBase walk plus one model frame per analysed frame.
// The walk and the analyser driver are in Iterator/SinusoidalAnalysis.h and
// Iterator/SinusoidalBase.cpp; the frame model (peak measurement, harmonic
// search, the harmonic/noise split in SplitFrame) is in SinusoidalModel.cpp.

#include "mivo/Iterator/HNMIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

MIVO_SINUSOIDAL_ANALYSER_DEFINE(HNMIterlyzer, Float, float)
MIVO_SINUSOIDAL_ANALYSER_DEFINE(HNMIterlyzer, Double, double)
