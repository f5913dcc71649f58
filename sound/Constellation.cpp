#include "sound/Constellation.h"

#include <algorithm>

bool Constellation::Candidates::add (int a, int b, int type, float strength, float leastStrength) noexcept
{
    if (count >= maxCandidates)
        return false;

    // Aspects read from saved snapshots are taken as they stand; bodies outside the nine and
    // non-finite strengths cannot make a star or be ranked, so they are left out.
    const bool bodiesValid = a >= 0 && a < numBodies && b >= 0 && b < numBodies;
    if (! bodiesValid || ! std::isfinite (strength) || strength < leastStrength || a == b)
        return true;

    items[(size_t) count++] = { std::min (a, b), std::max (a, b), type, strength };
    return true;
}

std::uint64_t Constellation::hash (const Constellation& c) noexcept
{
    std::uint64_t h = 1469598103934665603ull;
    const auto combine = [&h] (std::int64_t v) {
        h ^= (std::uint64_t) v + 11400714819323198486ull + (h << 6) + (h >> 2);
    };
    const int stars = std::clamp (c.starCount, 0, maxStars), lines = std::clamp (c.lineCount, 0, maxLines);
    for (int i = 0; i < stars; ++i)
        combine (c.stars[i]);
    for (int i = 0; i < lines; ++i)
        combine (131 * (std::int64_t) c.lines[i].a + 17 * (std::int64_t) c.lines[i].b
                 + 7919 * (std::int64_t) c.lines[i].type + 147);
    return h;
}

Constellation Constellation::choose (Candidates& candidates) noexcept
{
    // Rank: stronger first; equal strengths by lower type, then lower a, then lower b. An
    // insertion sort is stable and allocation-free, and there are at most 64 entries.
    auto* first = candidates.items.data();
    const int count = candidates.count;
    const auto before = [] (const Ranked& x, const Ranked& y) {
        if (x.strength != y.strength) return x.strength > y.strength;
        if (x.type != y.type) return x.type < y.type;
        if (x.a != y.a) return x.a < y.a;
        return x.b < y.b;
    };
    for (int i = 1; i < count; ++i)
    {
        const Ranked item = first[i];
        int j = i;
        for (; j > 0 && before (item, first[j - 1]); --j)
            first[j] = first[j - 1];
        first[j] = item;
    }

    Constellation c;
    const auto isStar = [&c] (int body) { return std::find (c.stars, c.stars + c.starCount, body) != c.stars + c.starCount; };
    const auto isLine = [&c] (const Ranked& r) {
        for (int i = 0; i < c.lineCount; ++i)
            if (c.lines[i].a == r.a && c.lines[i].b == r.b)
                return true;
        return false;
    };
    const auto append = [&c] (const Ranked& r) { c.lines[c.lineCount++] = { r.a, r.b, r.type, r.strength }; };

    // First pass: the strongest lines whose bodies still fit into four stars.
    for (int i = 0; i < count && c.lineCount < maxLines; ++i)
    {
        const auto& r = first[i];
        if (isLine (r))
            continue;
        const int newStars = (isStar (r.a) ? 0 : 1) + (isStar (r.b) ? 0 : 1);
        if (c.starCount + newStars > maxStars)
            continue;
        for (int body : { r.a, r.b })
            if (! isStar (body))
                c.stars[c.starCount++] = body;
        append (r);
    }

    // Second pass: further lines between stars already chosen.
    if (c.lineCount < maxLines && c.starCount > 0)
        for (int i = 0; i < count && c.lineCount < maxLines; ++i)
            if (isStar (first[i].a) && isStar (first[i].b) && ! isLine (first[i]))
                append (first[i]);

    std::sort (c.stars, c.stars + c.starCount);
    return c;
}
