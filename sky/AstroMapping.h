#pragma once

struct AstroState;

// The 22 sky values (each 0..1) that the sound reads instead of a sky state, their five feed
// groups, and the ten sound destinations they push. Static functions over constant tables.
class AstroMapping
{
public:
    static constexpr int numFeeds = 22;
    static constexpr int numFeedGroups = 5;
    static constexpr int numDestinations = 10;

    // Index of each sky value.
    enum Feed : int
    {
        solarWind, density, bzSouth, kp, sunspots, f107, xray, cloud, moonPhase, harmony, tension,
        sunAlt, moonAlt, seismic, tide, magField, magDecl, rain, storm, wind, rumble, rumbleHi
    };

    // Bit index of each group in the sky feed mask: SUN 1, SKY 2, WX 4, EARTH 8, QUAKE 16.
    enum FeedGroup : int { sun, sky, wx, earth, quake };

    // Bit index of each destination in the sky lock mask; 1023 locks all ten.
    enum Destination : int { cut, res, env, drf, det, bln, pw, dly, rev, drm };

    static constexpr int allFeedGroupsMask = (1 << numFeedGroups) - 1;     // 31, the default
    static constexpr int allDestinationsMask = (1 << numDestinations) - 1; // 1023

    static constexpr int maskOf (FeedGroup group) noexcept { return 1 << group; }

    // [any thread] Maps a sky state to the 22 values, all finite and within 0..1. A live input
    // that is not a finite number takes the quiet-sky substitute; the sky, earth and quake inputs
    // (which have none) take their group's neutral value.
    static void normalize (const AstroState& state, float (&values)[numFeeds]) noexcept;

    // [any thread, audio thread included] Overwrites the values of every group whose bit is clear
    // with that group's neutral values. Bits above 4 are ignored.
    static void applyFeedMask (float (&values)[numFeeds], int mask) noexcept;

    // [any thread] "SUN", "SKY", "WX", "EARTH", "QUAKE"; "?" for any other index.
    static const char* feedName (int group) noexcept;

    // [any thread] "cut", "res", "env", "drf", "det", "bln", "pw", "dly", "rev", "drm"; "?" outside.
    static const char* destName (int destination) noexcept;

    // [any thread] The label of a sky value ("Solar Wind" .. "Rumble Hi"); "?" outside 0..21.
    static const char* feedLabel (int feed) noexcept;

    // [any thread] The group a sky value belongs to (0..4); -1 outside 0..21.
    static int groupOf (int feed) noexcept;

    // [any thread] The value a sky value takes while its group is switched off; 0 outside 0..21.
    static float neutralValue (int feed) noexcept;
};
