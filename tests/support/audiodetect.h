#pragma once

// Finding a tone in a recording: Goertzel's single-frequency DFT over short windows.
// Samples the recorder lost are NaN: a window holding one is unknown, neither tone nor not.
// A run of exact zeros as long as a graph cycle or longer, inside a sound, is a cycle the
// server mixed without the player (a busy machine's dropout, which the benchmark counts):
// a window is judged by the rest, when a quarter of it is left.

#include <cstddef>
#include <vector>

namespace bellboard::test {

// Amplitude of the component at `frequency` in `count` samples; lost samples count as 0.
double toneAmplitude(const float *samples, std::size_t count, double frequency, double rate);

// Root mean square of the samples of `count` that were not lost; 0 when all were.
double rms(const float *samples, std::size_t count);

bool anyLost(const float *samples, std::size_t count);

struct ToneSpan
{
    std::size_t windows = 0;    // windows in which the tone carries most of the energy
    std::size_t lost = 0;       // lost windows inside the span or beside it
    std::size_t lostInside = 0; // of them, inside
    std::size_t window = 0;
    std::size_t first = 0; // first sample of the first such window
    std::size_t last = 0;  // one past the last sample of the last such window
    double seconds(double rate) const { return windows == 0 ? 0.0 : double(last - first) / rate; }
    // Whether the tone may have lasted `expected` seconds, give or take `slack`: what was
    // heard, and as much again as the lost windows may have held.
    bool lasts(double expected, double slack, double rate) const
    {
        const double heard = seconds(rate) - double(lostInside * window) / rate;
        return windows > 0 && heard <= expected + slack
               && heard + double(lost * window) / rate >= expected - slack;
    }
    // Whether no more than `missing` windows inside it lack the tone, lost ones aside.
    bool whole(std::size_t missing) const
    {
        return windows > 0 && windows + lost + missing >= (last - first) / window;
    }
};

// Splits `samples` into windows of `window` samples; a window holds the tone when its
// amplitude at `frequency` is at least `minAmplitude` and carries 60% of its energy or more.
ToneSpan findTone(const std::vector<float> &samples, double frequency, double rate,
                  std::size_t window = 480, double minAmplitude = 0.05);

// The median level of the tone over its span's whole windows that were not lost, so that a
// block the server skipped under load cannot decide.
double toneLevel(const std::vector<float> &samples, const ToneSpan &span, double frequency,
                 double rate);

// First sample whose magnitude exceeds `threshold`, or samples.size().
std::size_t firstSound(const std::vector<float> &samples, float threshold = 0.01f);

} // namespace bellboard::test
