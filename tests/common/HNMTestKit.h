/*
 * Makes reference signals and spectra with its own maths and lets one templated test body drive
 * the library for both float and double. Twin<T> turns a sample type into the matching library
 * types and functions, and the holders hand its constructors and destructors to kesh::Scoped, so
 * objects live and die with a C++ scope. Cosines yields samples in double that Spec::Analyse
 * windows, narrows to T and transforms, while Spec::SetLog fills a spectrum directly with no
 * transform.
 */
#pragma once
// Shared pieces of the sinusoid / HNM frame model and analyser tests: an
// independent Hanning window, RAII holders of the library's value classes
// over both twins, and spectra of centred frames.

#include <cmath>
#include <vector>

#include "kesh/Scoped.h"
#include "mivo/HNMContour.h"
#include "mivo/HNMFrame.h"
#include "mivo/Sinusoid.h"
#include "sorv/Container/DataFrame.h"
#include "sorv/Container/Spectrum.h"
#include "sorv/Container/Wave.h"

namespace hnm_test {

constexpr double kPi = 3.14159265358979323846;

// Symmetric Hanning window, computed here rather than by the library.
inline std::vector<double> Hanning(int n) {
  std::vector<double> w(n);
  // Dividing by n - 1 puts zeros at both ends: n = 5 gives 0, 0.5, 1, 0.5, 0. n must be at least
  // 2, as n = 1 divides zero by zero.
  for (int i = 0; i < n; i++) w[i] = 0.5 * (1 - std::cos(2 * kPi * i / (n - 1)));
  return w;
}

// Wraps a phase difference into (-pi, pi].
inline double Wrap(double x) {
  // fmod keeps the sign of x and leaves it inside (-2 pi, 2 pi), so one correction of a full turn
  // is enough: 1.5 pi becomes -0.5 pi, and -pi itself becomes pi.
  x = std::fmod(x, 2 * kPi);
  if (x > kPi) x -= 2 * kPi;
  if (x <= -kPi) x += 2 * kPi;
  return x;
}

// Takes an amplitude ratio, not a power ratio: 10 gives 20 dB. A ratio of 0 gives minus infinity.
inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The twins' functions, by sample type.
template <class T>
struct Twin;

// TN is pasted into the library names and T_ selects the specialisation. The functions are held as
// constexpr pointers because the holders below use them as template arguments, which must be
// compile-time constants.
#define HNM_TEST_TWIN(TN, T_)                                                      \
  template <>                                                                      \
  struct Twin<T_> {                                                                \
    using Sinu = Mivo_Sinusoid_##TN;                                               \
    using Frame = Mivo_HNMFrame_##TN;                                              \
    using Contour = Mivo_HNMContour_##TN;                                          \
    using Spec = Sorv_Spectrum_##TN;                                               \
    using Data = Sorv_DataFrame_##TN;                                              \
    static constexpr auto SinuCtor = Mivo_Sinusoid_##TN##_Ctor;                    \
    static constexpr auto SinuCtorSize = Mivo_Sinusoid_##TN##_CtorSize;            \
    static constexpr auto SinuDtor = Mivo_Sinusoid_##TN##_Dtor;                    \
    static constexpr auto SinuResize = Mivo_Sinusoid_##TN##_Resize;                \
    static constexpr auto SinuFrom = Mivo_Sinusoid_##TN##_From;                    \
    static constexpr auto SinuClear = Mivo_Sinusoid_##TN##_Clear;                  \
    static constexpr auto SinuInterpFrom = Mivo_Sinusoid_##TN##_InterpFrom;        \
    static constexpr auto SinuToReal = Mivo_Sinusoid_##TN##_ToReal;                \
    static constexpr auto SinuToSpectrum = Mivo_Sinusoid_##TN##_ToSpectrum;        \
    static constexpr auto SinuFromSpectrum = Mivo_Sinusoid_##TN##_FromSpectrum;    \
    static constexpr auto SinuFromSpectrumWithPhase =                              \
        Mivo_Sinusoid_##TN##_FromSpectrumWithPhase;                                \
    static constexpr auto FrameCtor = Mivo_HNMFrame_##TN##_Ctor;                   \
    static constexpr auto FrameCtorSize = Mivo_HNMFrame_##TN##_CtorSize;           \
    static constexpr auto FrameDtor = Mivo_HNMFrame_##TN##_Dtor;                   \
    static constexpr auto FrameResize = Mivo_HNMFrame_##TN##_Resize;               \
    static constexpr auto FrameFrom = Mivo_HNMFrame_##TN##_From;                   \
    static constexpr auto FrameClear = Mivo_HNMFrame_##TN##_Clear;                 \
    static constexpr auto FrameFromSpectrum = Mivo_HNMFrame_##TN##_FromSpectrum;   \
    static constexpr auto FrameFromSpectrumWithPhase =                             \
        Mivo_HNMFrame_##TN##_FromSpectrumWithPhase;                                \
    static constexpr auto FrameToContour = Mivo_HNMFrame_##TN##_ToContour;         \
    static constexpr auto FrameFromContour = Mivo_HNMFrame_##TN##_FromContour;     \
    static constexpr auto FrameFromContourA = Mivo_HNMFrame_##TN##_FromContourA;   \
    static constexpr auto FrameEnergy = Mivo_EnergyFromHNMFrame_##TN;              \
    static constexpr auto ContourCtor = Mivo_HNMContour_##TN##_Ctor;               \
    static constexpr auto ContourCtorSize = Mivo_HNMContour_##TN##_CtorSize;       \
    static constexpr auto ContourDtor = Mivo_HNMContour_##TN##_Dtor;               \
    static constexpr auto ContourResize = Mivo_HNMContour_##TN##_Resize;           \
    static constexpr auto ContourFrom = Mivo_HNMContour_##TN##_From;               \
    static constexpr auto ContourClear = Mivo_HNMContour_##TN##_Clear;             \
    static constexpr auto ContourEnergy = Mivo_EnergyFromHNMContour_##TN;          \
    static constexpr auto SpecCtor = Sorv_Spectrum_##TN##_Ctor;                    \
    static constexpr auto SpecCtorSize = Sorv_Spectrum_##TN##_CtorSize;            \
    static constexpr auto SpecDtor = Sorv_Spectrum_##TN##_Dtor;                    \
    static constexpr auto SpecFromRealW = Sorv_Spectrum_##TN##_FromRealW;          \
    static constexpr auto DataCtor = Sorv_DataFrame_##TN##_Ctor;                   \
    static constexpr auto DataDtor = Sorv_DataFrame_##TN##_Dtor;                   \
  };
// Only these two specialisations are defined; any other T meets the incomplete primary template
// and fails to compile.
HNM_TEST_TWIN(Float, float)
HNM_TEST_TWIN(Double, double)
#undef HNM_TEST_TWIN

// Holders of the value classes (kesh/Scoped.h).
template <class T>
struct Sinu : kesh::Scoped<typename Twin<T>::Sinu, Twin<T>::SinuCtor, Twin<T>::SinuDtor> {
  // Declaring the constructor below suppresses the implicit default one, so it is requested here.
  Sinu() = default;
  // The size comes from freq alone, so ampl needs at least as many entries. The base depends on T,
  // hence the qualified Sinu::Scoped and, in the body, (*this)->, without which the inherited
  // names would not be found.
  Sinu(const std::vector<double>& freq, const std::vector<double>& ampl)
      : Sinu::Scoped(Twin<T>::SinuCtorSize, static_cast<int>(freq.size())) {
    for (size_t i = 0; i < freq.size(); i++) {
      (*this)->Freq[i] = static_cast<T>(freq[i]);
      (*this)->Ampl[i] = static_cast<T>(ampl[i]);
    }
  }
};

template <class T>
using Frame = kesh::Scoped<typename Twin<T>::Frame, Twin<T>::FrameCtor, Twin<T>::FrameDtor>;

template <class T>
struct Contour : kesh::Scoped<typename Twin<T>::Contour, Twin<T>::ContourCtor, Twin<T>::ContourDtor> {
  Contour() = default;
  // Explicit, so that a plain int is not silently turned into a contour.
  explicit Contour(int n) : Contour::Scoped(Twin<T>::ContourCtorSize, n) {}
};

template <class T>
using Data = kesh::Scoped<typename Twin<T>::Data, Twin<T>::DataCtor, Twin<T>::DataDtor>;

template <class T>
struct Spec : kesh::Scoped<typename Twin<T>::Spec, Twin<T>::SpecCtor, Twin<T>::SpecDtor> {
  explicit Spec(int n, int rate = 44100) : Spec::Scoped(Twin<T>::SpecCtorSize, n) { (*this)->SampleRate = rate; }
  // A real signal of Size samples is fully described by bins 0 to Size / 2: 1024 samples give 513
  // bins.
  int Bins() const { return (*this)->Size / 2 + 1; }
  // Linear spectrum of the n-sample frame x, Hanning-weighted (the window
  // computed here), as an STFT analyser would give it.
  void Analyse(const std::vector<double>& x) {
    std::vector<double> w = Hanning((*this)->Size);
    std::vector<T> xs(x.begin(), x.end()), ws(w.begin(), w.end());
    (*this)->MagnType = 0;
    // No length goes with the pointers, so x should hold at least Size samples. MagnType is reset
    // first because a Spec that went through SetLog would still carry 1.
    Twin<T>::SpecFromRealW(this->get(), xs.data(), ws.data());
  }
  // A log-magnitude spectrum holding m (0, a magnitude of 1, past its end)
  // and zero phases.
  void SetLog(const std::vector<double>& m) {
    (*this)->MagnType = 1;
    // Entries of m beyond the last bin are ignored. With Size 8 there are 5 bins, so a three-entry
    // m fills bins 0 to 2 and bins 3 and 4 get 0.
    for (int k = 0; k < Bins(); k++) {
      (*this)->Magn[k] = static_cast<T>(k < static_cast<int>(m.size()) ? m[k] : 0.0);
      (*this)->Phse[k] = 0;
    }
  }
};

// A float wave of the samples x at `rate`, with a Hanning window of n
// samples attached.
struct WindowedWave : kesh::Scoped<Sorv_Wave_Float, Sorv_Wave_Float_Ctor, Sorv_Wave_Float_Dtor> {
  // A member rather than a local, so the array passed to SetWindow outlasts the constructor.
  std::vector<float> window;
  WindowedWave(const std::vector<float>& x, int n, int rate = 44100)
      : Scoped(Sorv_Wave_Float_CtorSize, static_cast<int>(x.size())) {
    for (size_t i = 0; i < x.size(); i++) get()->Data[i] = x[i];
    get()->SampleRate = rate;
    std::vector<double> h = Hanning(n);
    // Narrows the double window to float. This must come before data() is taken below, since
    // assign can reallocate.
    window.assign(h.begin(), h.end());
    Sorv_Wave_Float_SetWindow(get(), window.data(), n);
  }
};

// n samples of a sum of cosines centred on sample `centre` (the frame's
// middle sample N/2 when centre is n/2): x[t] = sum a cos(2 pi f (t - centre) / R + ph).
inline std::vector<double> Cosines(const std::vector<double>& freq, const std::vector<double>& ampl,
                                   int n, int rate, int centre, const std::vector<double>& phase = {}) {
  // ampl must be at least as long as freq, whereas phase may be shorter: missing entries count as
  // 0.
  std::vector<double> x(n, 0.0);
  for (size_t i = 0; i < freq.size(); i++) {
    double ph = i < phase.size() ? phase[i] : 0.0;
    // At t = centre the argument is just ph, so the given phase is the one at the centre sample.
    // At 100 Hz and a rate of 44100 the wave repeats every 441 samples on either side.
    for (int t = 0; t < n; t++) x[t] += ampl[i] * std::cos(2 * kPi * freq[i] * (t - centre) / rate + ph);
  }
  return x;
}

}  // namespace hnm_test
