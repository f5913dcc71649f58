#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

// The chord the sky draws: at most four bodies (the stars) and at most three aspects between
// them (the lines), chosen from the sky's aspects. Plain data, copied whole; building one never
// allocates, so it may run on any thread.
struct Constellation
{
    // One chosen aspect: bodies a < b (0 Sun .. 8 Neptune), type 0 conjunct, 1 sextile,
    // 2 square, 3 trine, 4 opposite, strength 0..1.
    struct Line
    {
        int a = 0, b = 0, type = 0;
        float strength = 0.0f;
    };

    // One candidate line while building: the aspect with its lower body first.
    struct Ranked
    {
        int a = 0, b = 0, type = 0;
        float strength = 0.0f;
    };

    static constexpr int maxStars = 4;
    static constexpr int maxLines = 3;
    static constexpr int maxCandidates = 64;
    static constexpr int numBodies = 9;

    int stars[maxStars] {};   // body indices, ascending
    Line lines[maxLines] {};
    int starCount = 0;
    int lineCount = 0;

    // The constellation of a sequence of aspect records (each with bodies a and b, a type and a
    // strength), strongest first. leastStrength is the weakest aspect that counts (the
    // instrument plays with 0.15). [any thread, no allocation]
    template <typename AspectRange>
    static Constellation fromAspects (const AspectRange& aspects, float leastStrength) noexcept
    {
        Candidates candidates;
        for (const auto& aspect : aspects)
            if (! candidates.add ((int) aspect.a, (int) aspect.b, (int) aspect.type, (float) aspect.strength, leastStrength))
                break;
        return choose (candidates);
    }

    // Identity of the stars and lines (strengths take no part), for taking over a new build only
    // when it differs. [any thread]
    static std::uint64_t hash (const Constellation& c) noexcept;

    bool hasStars() const noexcept { return starCount > 0; }

private:
    struct Candidates
    {
        std::array<Ranked, maxCandidates> items;
        int count = 0;

        // False once the table is full (later aspects are not considered).
        bool add (int a, int b, int type, float strength, float leastStrength) noexcept;
    };

    static Constellation choose (Candidates& candidates) noexcept;
};
