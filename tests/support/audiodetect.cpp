/*
 * Measures a single frequency in recorded float samples, where a NaN marks a sample the recorder
 * lost. toneAmplitude runs Goertzel's recurrence over one block, rms gives the block's total
 * energy, and findTone steps through whole windows of the recording, using both to judge each
 * window that holds no NaN. Runs of exact zeros at least dropoutFrames long are discounted, and
 * the amplitude and energy are scaled up to the part of the window that was heard. toneLevel then
 * takes the median amplitude over a span that findTone found, and firstSound finds the first
 * sample above a threshold.
 */
#include "audiodetect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bellboard::test {

double toneAmplitude(const float *samples, std::size_t count, double frequency, double rate)
{
    if (count == 0)
        return 0.0;
    // w is the frequency in radians per sample: 1200 Hz at a rate of 48000 gives about 0.157, so a
    // 480-sample window holds exactly 12 cycles.
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // A NaN would poison every later value of the recurrence, so a lost sample is fed in as
        // silence.
        const double s0 = (std::isnan(samples[i]) ? 0.0 : samples[i]) + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    // 2|X|/N turns the bin into a peak amplitude: a sine of amplitude 0.5 that fills a window with
    // whole cycles comes out near 0.5.
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

double rms(const float *samples, std::size_t count)
{
    double sum = 0.0;
    std::size_t known = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isnan(samples[i]))
            continue;
        sum += double(samples[i]) * samples[i];
        ++known;
    }
    // The mean is taken only over the known samples, so lost samples neither add energy nor dilute
    // it.
    return known == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(known));
}

bool anyLost(const float *samples, std::size_t count)
{
    return std::any_of(samples, samples + count, [](float s) { return std::isnan(s); });
}

namespace {

constexpr std::size_t dropoutFrames = 64; // the smallest cycle a player asks for

// Samples of a window outside runs of exact zeros of at least dropoutFrames.
std::size_t outsideDropouts(const float *samples, std::size_t count)
{
    std::size_t zeros = 0;
    std::size_t dropped = 0;
    // The extra pass with i == count closes a zero run that reaches the window's end, so that run
    // is counted too.
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && samples[i] == 0.0f) {
            ++zeros;
            continue;
        }
        if (zeros >= dropoutFrames)
            dropped += zeros;
        zeros = 0;
    }
    return count - dropped;
}

} // namespace

ToneSpan findTone(const std::vector<float> &samples, double frequency, double rate,
                  std::size_t window, double minAmplitude)
{
    ToneSpan span;
    span.window = window;
    std::size_t lostRun = 0; // lost windows since the last one heard
    bool afterTone = false;  // the last window heard held the tone
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        if (anyLost(samples.data() + at, window)) {
            ++lostRun;
            continue;
        }
        const std::size_t heard
            = std::max(outsideDropouts(samples.data() + at, window), window / 4);
        const double a
            = toneAmplitude(samples.data() + at, window, frequency, rate) * window / heard;
        const double r = rms(samples.data() + at, window) * std::sqrt(double(window) / heard);
        // The tone's power a²/2 must reach 60% of the window's mean power, so a loud tone buried
        // in other sound does not count.
        const bool tone = a >= minAmplitude && a * a / 2.0 >= 0.6 * r * r;
        // A run of lost windows counts when the tone is heard on either side of it; it counts as
        // inside only when tone windows lie before it and this window holds the tone.
        if (tone || afterTone)
            span.lost += lostRun;
        if (tone && span.windows > 0)
            span.lostInside += lostRun;
        if (tone) {
            // span.first is set only by the first tone window; span.last moves to the end of each
            // later tone window.
            span.first = span.windows++ == 0 ? at : span.first;
            span.last = at + window;
        }
        afterTone = tone;
        lostRun = 0;
    }
    // Lost windows at the very end of the recording count only when the last window heard held the
    // tone.
    span.lost += afterTone ? lostRun : 0;
    return span;
}

double toneLevel(const std::vector<float> &samples, const ToneSpan &span, double frequency,
                 double rate)
{
    std::vector<double> levels;
    for (std::size_t at = span.first; at + span.window <= span.last; at += span.window)
        if (!anyLost(samples.data() + at, span.window))
            levels.push_back(toneAmplitude(samples.data() + at, span.window, frequency, rate));
    if (levels.empty())
        return 0.0;
    // nth_element puts the median in place without a full sort; with an even count it takes the
    // upper of the two middle values.
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

std::size_t firstSound(const std::vector<float> &samples, float threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return i;
    return samples.size();
}

} // namespace bellboard::test
