/*
 * Synthesises an ambient weather layer, made of a low rumble, rain, quake thumps and thunder, and
 * adds it onto an audio bus. The sample rate has to be set by prepare first, because the ramps,
 * the filter coefficients and the thump decays all derive from it. For each block, setParams moves
 * the rumble and rain targets and may ask the thunder worker for a clap, startThump claims a free
 * thump slot, and process mixes whatever is sounding. Sources that are silent only have their
 * ramps moved on, so a later fade continues from the right point. The thumps borrow their attack
 * coefficient from the rumble state, even while the rumble itself is silent.
 */
#include "sound/WorldSounds.h"

#include "sound/OnePole.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The per-sample coefficient of a one-pole smoother with a time constant in seconds.
float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    // OnePole is given the time in samples, hence the product with the rate.
    return OnePole::timeCoefficient ((float) (seconds * sampleRate));
}
} // namespace

//==================================================================================================
float QuakeThump::magnitudeOf (float strength) noexcept
{
    // Strength 2 and below gives 0, strength 8 and above gives 1; strength 5 gives 0.5.
    return juce::jlimit (0.0f, 1.0f, (strength - 2.0f) / 6.0f);
}

// Stronger quakes start lower, louder and ring longer. At strength 5 (m = 0.5) the pitch starts at
// 77.5 Hz, the amplitude is 0.495 x quakeLevel, and the decay times are 2.85 s for loudness and
// 0.245 s for pitch.
void QuakeThump::start (float strength, float quakeLevel, double sampleRate) noexcept
{
    const float m = magnitudeOf (strength);
    const auto sr = (float) sampleRate;
    frequency = 105.0f - 55.0f * m;
    amplitude = (0.22f + 0.55f * m) * juce::jlimit (0.0f, 2.0f, quakeLevel);
    amplitudeFactor = OnePole::decayFactor ((0.6f + 4.5f * m) * sr);
    frequencyFactor = OnePole::decayFactor ((0.12f + 0.25f * m) * sr);
    // Starting at phase 0 with a closed envelope makes the first samples rise from silence, so the
    // thump begins without a click.
    phase = 0.0f;
    envelope = 0.0f;
    active = true;
}

// Adds a decaying sine whose pitch sinks towards floorHz. A null right pointer means a mono bus,
// where the sample must be added only once.
void QuakeThump::render (float* left, float* right, int numSamples, double sampleRate, float attackCoefficient) noexcept
{
    if (! active)
        return;

    const float inverseRate = 1.0f / (float) sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        // Only the distance above floorHz shrinks, so the pitch settles on the floor instead of
        // falling to 0 Hz.
        frequency = floorHz + (frequency - floorHz) * frequencyFactor;
        amplitude *= amplitudeFactor;
        phase += frequency * inverseRate;
        // One subtraction is enough because the phase moves by far less than a full cycle per
        // sample.
        if (phase >= 1.0f)
            phase -= 1.0f;
        envelope += (1.0f - envelope) * attackCoefficient;

        const float sample = std::sin (twoPi * phase) * amplitude * envelope;
        left[i] += sample;
        if (right != nullptr)
            right[i] += sample;
    }

    // Checked once per block, on the decaying amplitude rather than the attack envelope, which is
    // still near 0 when a thump begins. A thump started at quakeLevel 0 frees its slot after its
    // first block.
    if (amplitude < 0.0001f)
        active = false;
}

//==================================================================================================
void RumbleState::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    amount.reset (sampleRate, 3.0);
    brightness.reset (sampleRate, 3.0);
    envelopeCoefficient = smoothingCoefficient (0.03, sampleRate);
    thumpAttack = smoothingCoefficient (0.008, sampleRate);
    // No brightness from 0 upwards equals -1, so the first audible sample computes the low-pass
    // coefficient for the new sample rate.
    lastBrightness = -1.0f;
    reset();
}

// Clears the filter and wander state but leaves the two ramps where they are. A countdown of 0
// makes the next audible sample draw a fresh wander goal.
void RumbleState::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        lowPass1[ch] = lowPass2[ch] = envelope[ch] = 0.0f;
    wander = 0.0f;
    wanderTarget = 0.5f;
    wanderCountdown = 0;
}

void RumbleState::setTargets (float newAmount, float newBrightness) noexcept
{
    amount.setTarget (newAmount);
    brightness.setTarget (newBrightness);
}

bool RumbleState::isRunning() const noexcept
{
    // Both ends of the ramp count: at the start of a fade-in only the target is above the
    // threshold, and during a fade-out to 0 only the current value is.
    return amount.getCurrentValue() >= 0.001f || amount.getTargetValue() >= 0.001f;
}

// Stands in for render while silent. Each block must go through exactly one of the two, or the 3 s
// ramps would lose time.
void RumbleState::skip (int numSamples) noexcept
{
    amount.skip (numSamples);
    brightness.skip (numSamples);
}

void RumbleState::render (float* left, float* right, int numSamples) noexcept
{
    const auto sr = (float) sampleRate;
    const float wanderRate = 3.0f / sr;
    float* const outputs[2] { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = amount.getNextValue();
        const float b = brightness.getNextValue();
        // The ramps have already advanced here, so skipping the sample freezes only the wander and
        // the filters.
        if (a < 0.001f)
            continue;

        // Slow wander of the loudness between 55 % and 100 %, a new goal every 1.2 to 3.7 s.
        if (wanderCountdown <= 0)
        {
            wanderTarget = random.nextFloat();
            wanderCountdown = (int) ((1.2f + 2.5f * random.nextFloat()) * sr);
        }
        else
        {
            --wanderCountdown;
        }
        // At 3 / sr per sample the wander closes on its goal with a time constant of about a third
        // of a second, so a new goal causes no jump in loudness.
        wander += wanderRate * (wanderTarget - wander);

        // The second low-pass sits at 28 Hz x 2^(2.3 x brightness): 28 Hz dark, about 138 Hz bright.
        if (b != lastBrightness)
        {
            lastBrightness = b;
            brightnessCoefficient = OnePole::cutoffCoefficient (28.0f * std::exp2 (2.3f * b), sr);
        }

        const float gain = a * (0.55f + 0.45f * wander) * 0.3f;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Each channel draws its own noise, which makes the rumble wide in stereo.
            const float n = random.nextFloat() * 2.0f - 1.0f;
            lowPass1[ch] += 0.04f * (n - lowPass1[ch]);
            lowPass2[ch] += brightnessCoefficient * (lowPass1[ch] - lowPass2[ch]);
            // Follows the rectified signal with a 30 ms time constant. The floor of 0.0001 in the
            // division below keeps it finite just after a reset, when the envelope is 0.
            envelope[ch] += envelopeCoefficient * (std::abs (lowPass2[ch]) - envelope[ch]);

            // Levelled by its own envelope, so the rumble keeps its loudness at any brightness.
            const float levelled = juce::jlimit (-1.0f, 1.0f, lowPass2[ch] / std::max (2.5f * envelope[ch], 0.0001f));
            outputs[ch][i] += levelled * gain;
        }
    }
}

//==================================================================================================
void RainState::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    amount.reset (sampleRate, 8.0);
    tone.reset (sampleRate, 0.1);
    tone.setCurrentAndTarget (4000.0f);
    noiseCutoff.reset (sampleRate, 0.5);
    noiseCutoff.setCurrentAndTarget (1500.0f);
    level.reset (sampleRate, 0.02);
    level.jumpToNextTarget();
    for (auto& r : resonators)
        r = RainResonator {};
    // Values no real cut-off can take, which force both coefficients to be recomputed at the
    // current sample rate.
    lastTone = lastNoiseCutoff = -1.0f;
    reset();
}

// Silences the filters but keeps the resonator coefficients, the pans and the ramp positions.
void RainState::reset() noexcept
{
    for (auto& r : resonators)
        r.y1 = r.y2 = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        noiseState[ch] = outputState[ch] = 0.0f;
}

void RainState::configure (const Settings& s) noexcept
{
    // The clamp also protects the resonators: the radius below reaches 0.99985 at amount 1, while
    // an unclamped 1.5 would put it at 1, where they never die away.
    const float amountTarget = juce::jlimit (0.0f, 1.0f, s.amountTarget);
    amount.setTarget (amountTarget);
    tone.setTarget (juce::jlimit (300.0f, 12000.0f, s.toneHz));

    level.setTarget (juce::jlimit (0.0f, 2.0f, s.level));
    // The clamp relies on resonant being the lowest enumerator and off the highest; a mode added
    // outside that span would be forced back into it.
    mode = juce::jlimit ((int) resonant, (int) off, (int) s.mode);
    // Maps 0 .. 1 exponentially onto 300 Hz to about 7.8 kHz; 0.5 gives about 1530 Hz.
    colour = 300.0f * std::exp2 (4.7f * juce::jlimit (0.0f, 1.0f, s.colour));
    track = juce::jlimit (0.0f, 1.0f, s.track);
    // The exponent that shapes the amount in render. Drive 0.5 is linear; for an amount of 0.5,
    // drive 0 gives about 0.78 and drive 1 about 0.14, so a high drive holds light rain back.
    curve = std::exp2 (3.0f * (juce::jlimit (0.0f, 1.0f, s.drive) - 0.5f));   // 0.354 .. 2.83

    // The resonators ring on harmonics 4, 6, 11 and 16 of a base that follows the colour (55 Hz
    // for the darkest colours), slightly detuned and panned alternately; heavier rain rings longer.
    const float h = 0.5f * std::log2 (std::max (colour, 1.0f) / 1500.0f);
    // The base follows the square root of the colour, from 55 Hz below 375 Hz to 220 Hz from 6000
    // Hz up. At h = -1 the formula itself gives 55 Hz, so the two branches meet without a step.
    const float base = h < -1.0f ? 55.0f : 110.0f * std::exp2 (std::min (1.0f, h));
    const float radius = 0.99955f + 0.0003f * amountTarget;
    static constexpr float harmonics[numResonators] { 4.0f * 0.997f, 6.0f * 1.003f, 11.0f * 0.997f, 16.0f * 1.003f };

    const auto sr = (float) sampleRate;
    for (int k = 0; k < numResonators; ++k)
    {
        auto& r = resonators[k];
        const float f = harmonics[k] * base;
        const float omega = f < 60.0f ? twoPi * 60.0f / sr : twoPi * std::min (f, 0.4f * sr) / sr;
        // Places a pole pair at this radius and angle; the angle is capped at 0.4 of the sample
        // rate to stay below Nyquist.
        r.a1 = 2.0f * radius * std::cos (omega);
        r.a2 = radius * radius;
        // Shrinks the input as the radius nears 1, offsetting the stronger resonance of a longer
        // ring.
        r.inputGain = 2.2f * (1.0f - radius);
        const bool leftLeaning = (k % 2) == 0;
        r.panLeft = leftLeaning ? 0.85f : 0.5f;
        r.panRight = leftLeaning ? 0.5f : 0.85f;
    }
}

bool RainState::isRunning() const noexcept
{
    // In Off mode nothing new enters the output filter: only its dying tail needs computing.
    const bool fed = mode != off && (amount.getCurrentValue() >= 0.0001f || amount.getTargetValue() >= 0.0001f);
    // The output filter's state counts too, so the tail is rendered to near silence instead of
    // being cut.
    return fed || std::abs (outputState[0]) + std::abs (outputState[1]) >= 0.00001f;
}

void RainState::skip (int numSamples) noexcept
{
    amount.skip (numSamples);
    tone.skip (numSamples);
    level.skip (numSamples);
}

float RainState::onePoleCoefficient (float cutoffHz) const noexcept
{
    return OnePole::cutoffCoefficient (cutoffHz, (float) sampleRate);
}

void RainState::render (float* left, float* right, int numSamples) noexcept
{
    const bool withResonators = mode == resonant || mode == both;
    const bool withNoise = mode == noise || mode == both;
    float* const outputs[2] { left, right };

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = amount.getNextValue();
        const float t = tone.getNextValue();
        const float l = level.getNextValue();
        // The amount is held at 0 or above because a negative base with a fractional exponent
        // gives NaN.
        const float g = std::pow (std::max (a, 0.0f), curve) * l;
        float sum[2] { 0.0f, 0.0f };

        if (withResonators && a > 0.0001f)
        {
            // One noise sample excites all four resonators; the stereo image comes only from their
            // pans.
            const float x = nextNoise();
            float rl = 0.0f, rr = 0.0f;
            for (auto& r : resonators)
            {
                const float y = r.inputGain * x + r.a1 * r.y1 - r.a2 * r.y2;
                r.y2 = r.y1;
                r.y1 = y;
                rl += y * r.panLeft;
                rr += y * r.panRight;
            }
            const float scale = (0.95f * a + 0.05f) * std::min (l, 1.5f) * 0.5f;
            sum[0] += rl * scale;
            sum[1] += rr * scale;
        }

        if (withNoise && a > 0.0001f)
        {
            // Heavier rain darkens the noise, as far as the track allows.
            noiseCutoff.setTarget (juce::jlimit (120.0f, 9000.0f, colour * std::exp2 (-2.5f * track * a)));
            // This ramp advances only while the noise part sounds. With colour 1500 Hz, full track
            // and amount 1, its target is about 265 Hz.
            const float cutoff = noiseCutoff.getNextValue();
            if (cutoff != lastNoiseCutoff)
            {
                lastNoiseCutoff = cutoff;
                noiseCoefficient = onePoleCoefficient (cutoff);
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                noiseState[ch] += noiseCoefficient * (nextNoise() - noiseState[ch]);
                sum[ch] += 0.22f * g * noiseState[ch];
            }
        }

        // The coefficient is recomputed only while the tone ramp moves, sparing the work on steady
        // samples.
        if (t != lastTone)
        {
            lastTone = t;
            toneCoefficient = onePoleCoefficient (t);
        }

        // Off mode feeds silence: the rain only dies away through this filter.
        const float outGain = withResonators ? std::max (g, 0.4f) : 1.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Runs in every mode, even with a zero sum, since this state is what isRunning watches
            // for the tail.
            outputState[ch] += toneCoefficient * (sum[ch] - outputState[ch]);
            outputs[ch][i] += outputState[ch] * outGain;
        }
    }
}

//==================================================================================================
float StormStrikes::wetness() const noexcept
{
    // Rain of one third or more counts as fully wet on its own; full cloud without rain reaches
    // 0.8.
    return juce::jlimit (0.0f, 1.0f, rain * 3.0f + cloud * 0.8f);
}

float StormStrikes::drive() const noexcept
{
    // Zero up to a storm of 0.45, then linear: a storm of 0.725 gives half of influence x wetness,
    // and 1 gives all of it.
    return influence * std::max (storm - 0.45f, 0.0f) / 0.55f * wetness();
}

float StormStrikes::level() const noexcept
{
    return std::max (0.0f, stormLevel);
}

// Decides whether a strike falls in this block and fills in the clap. The clap is untouched when
// false is returned, and a block yields at most one strike.
bool StormStrikes::draw (juce::Random& random, int numSamples, double sampleRate, ThunderClap& clap) const noexcept
{
    const float d = drive();
    const float s = level();
    // Written as a negated test so that a NaN also ends in no strike.
    if (! (d > 0.01f && s > 0.001f))
        return false;

    // A Poisson rate of 3 x drive strikes a minute, sampled once per block.
    const double u = random.nextDouble();
    // At drive 1, a block of 480 samples at 48 kHz has a chance of 3 / 60 x 0.01 = 0.0005.
    if (! ((double) d * 3.0 / 60.0 * numSamples / sampleRate > u))
        return false;

    const float w = wetness();
    const float u2 = random.nextFloat();
    // An exponential spread from 0.8 km up, closer on average when wet: at most about 12.5 km at
    // wetness 1, cut at 30 km when dry. The factor 0.98 keeps the logarithm's argument at 0.02 or
    // more, so it stays finite.
    clap.distanceKm = std::min (30.0f, 0.8f - std::log (1.0f - 0.98f * u2) * (12.0f - 9.0f * w));
    clap.intensity = 0.5f + 0.5f * random.nextFloat();
    clap.azimuthDeg = (float) random.nextInt (360);
    clap.gain = std::min (2.0f, s);
    return true;
}

//==================================================================================================
void playThunderVoices (ThunderModel& thunder, float* left, float* right, int numSamples) noexcept
{
    for (auto& v : thunder.voices)
    {
        if (! v.playing)
            continue;

        // The last piece of a clap may be shorter than the block; the position carries over to the
        // next call.
        const int n = std::min (v.length - v.position, numSamples);
        if (n > 0)
        {
            juce::FloatVectorOperations::add (left, v.buffer.getReadPointer (0, v.position), n);
            juce::FloatVectorOperations::add (right, v.buffer.getReadPointer (1, v.position), n);
            v.position += n;
        }
        if (v.position >= v.length)
            v.playing = false;
    }
}

bool anyThunderPlaying (const ThunderModel& thunder) noexcept
{
    for (const auto& v : thunder.voices)
        if (v.playing)
            return true;
    return false;
}

//==================================================================================================
void WorldSounds::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    rumble.prepare (sampleRate);
    rain.prepare (sampleRate);
    thunderWorker.prepare (sampleRate);   // sizes and stops the thunder voices
    reset();
}

void WorldSounds::reset() noexcept
{
    for (auto& thump : quakeThumps)
        thump = QuakeThump {};
    rumble.reset();
    rain.reset();
    thunderWorker.silence();
}

void WorldSounds::seedNoise (juce::int64 seed) noexcept
{
    // Neighbouring seeds give the strikes, the rain and the rumble separate but reproducible
    // sequences.
    random.setSeed (seed);
    rain.seedNoise (seed + 1);
    rumble.seedNoise (seed + 2);
}

bool WorldSounds::requestClap (const ThunderClap& clap) noexcept
{
    // The clap is rendered on the thunder worker's thread and starts at a later block.
    return thunderWorker.requestClap (clap.distanceKm, clap.intensity, clap.azimuthDeg, clap.gain);
}

// Meant to run once per block with that block's length, because the strike chance scales with
// numSamples.
void WorldSounds::setParams (const Params& params, int numSamples) noexcept
{
    rain.configure (params.rain);

    // Random storm strikes.
    const float stormLevel = params.storm.level();
    if (ThunderClap clap; params.storm.draw (random, numSamples, sampleRate, clap))
        requestClap (clap);

    // Asked-for claps are never quieter than 1.8 (up to the gain limit of 2).
    askedGain = std::min (2.0f, std::max (stormLevel, 1.8f));

    // The thunder accent fires one close clap each time it rises through 0.5.
    if (params.thunderAccent > 0.5f && thunderAccentSeen <= 0.5f)
        requestClap ({ 3.0f, 0.9f, (float) random.nextInt (360), askedGain });
    // Stored after the comparison, so an accent held above 0.5 fires once and must fall to 0.5 or
    // below before it can fire again.
    thunderAccentSeen = params.thunderAccent;

    rumble.setTargets (params.rumbleAmount, params.rumbleBrightness);
}

// Takes the first idle slot. When all are sounding the new thump is dropped rather than cutting
// one off.
void WorldSounds::startThump (float strength, float quakeLevel) noexcept
{
    for (auto& thump : quakeThumps)
    {
        if (thump.active)
            continue;
        thump.start (strength, quakeLevel, sampleRate);
        return;
    }
}

void WorldSounds::process (juce::AudioBuffer<float>& bus, int numSamples) noexcept
{
    bool anyThump = false;
    for (const auto& thump : quakeThumps)
        anyThump = anyThump || thump.active;

    // Sampled before any ramp moves, so each source makes one choice between render and skip for
    // the whole block.
    const bool rumbling = rumble.isRunning();
    const bool raining = rain.isRunning();
    const bool thundering = anyThunderPlaying (thunder);

    // Nothing sounds: only the ramps move, and the bus keeps its cleared flag.
    if (! (rumbling || raining || anyThump || thundering))
    {
        rumble.skip (numSamples);
        rain.skip (numSamples);
        return;
    }

    // A mono bus takes the sum of both sides (a thump lands there once).
    const bool stereo = bus.getNumChannels() > 1;
    float* left = bus.getWritePointer (0);
    // On a mono bus both pointers are the same, so the stereo sources add their two sides into one
    // channel.
    float* right = stereo ? bus.getWritePointer (1) : left;

    if (rumbling)
        rumble.render (left, right, numSamples);
    else
        rumble.skip (numSamples);

    for (auto& thump : quakeThumps)
        thump.render (left, stereo ? right : nullptr, numSamples, sampleRate, rumble.thumpAttack);

    if (raining)
        rain.render (left, right, numSamples);
    else
        rain.skip (numSamples);

    playThunderVoices (thunder, left, right, numSamples);
}
