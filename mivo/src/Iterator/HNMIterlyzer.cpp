// HNM analyser: the SinusoidalBase walk plus one model frame per analysed frame.

#include "mivo/Iterator/HNMIterlyzer.h"

#include "Iterator/SinusoidalAnalysis.h"

MIVO_SINUSOIDAL_ANALYSER_DEFINE(HNMIterlyzer, Float, float)
MIVO_SINUSOIDAL_ANALYSER_DEFINE(HNMIterlyzer, Double, double)
