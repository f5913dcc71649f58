/*
 * Gives tour tests a small world in place of the editor: host() hands out callbacks that read and
 * write the public fields below. A test can set a field directly, which logs nothing, then let the
 * tour act and check the fields, the log, the accents or the status lines. Setting the place or
 * the moment through the callbacks reruns Brevarost::computeAll, so derived values such as
 * altitudeDeg match them. The callbacks hold this object's address, so it must stay in place and
 * outlive the Tour built from it.
 */
#pragma once

// A stand-in for the editor behind the tour: it keeps the place, moment, masks, influence and
// reverb mode the tour reads and writes, answers the sky as the sky model computes it, and logs
// every call that changes something, in order.

#include "sky/Brevarost.h"
#include "ui/tour/Tour.h"

#include <map>
#include <string>
#include <vector>

struct FakeTourHost
{
    // 2026-03-05 12:00 UTC.
    static constexpr std::int64_t startTime = 1772712000000;

    FakeTourHost()
    {
        sky.skyTimeUtcMs = startTime;
        sky.latitude = 48.2;
        sky.longitude = 16.37;
        sky.locationName = "Vienna";
        // The derived sky values must fit Vienna at startTime before a test or the tour reads
        // them.
        Brevarost::computeAll (sky);
    }

    // The record the tour is built from; every member is set.
    Tour::Host host()
    {
        Tour::Host h;
        h.leaveOrreryView = [this] { log.push_back ("leaveOrreryView"); };
        h.showPage = [this] (int page) { log.push_back ("showPage " + std::to_string (page)); };
        h.initPatch = [this] { log.push_back ("initPatch"); };
        h.setLocation = [this] (double latitude, double longitude, const juce::String& name)
        {
            sky.latitude = latitude;
            sky.longitude = longitude;
            sky.locationName = name;
            Brevarost::computeAll (sky);
            log.push_back ("setLocation " + name.toStdString());
        };
        h.setSkyTime = [this] (std::int64_t utcMs)
        {
            sky.skyTimeUtcMs = utcMs;
            // A chosen moment is no longer the present, so isSkyAtPresent answers false until
            // sampleNow is called.
            atPresent = false;
            Brevarost::computeAll (sky);
            log.push_back ("setSkyTime " + std::to_string (utcMs));
        };
        h.getSkyTime = [this] { return sky.skyTimeUtcMs; };
        h.getSkyState = [this] { return sky; };
        h.isSkyAtPresent = [this] { return atPresent; };
        h.sampleNow = [this]
        {
            // Only the flag changes. skyTimeUtcMs keeps its value, so tests recognise this call by
            // its log entry.
            atPresent = true;
            log.push_back ("sampleNow");
        };
        h.setFeedMask = [this] (int mask)
        {
            feedMask = mask;
            log.push_back ("setFeedMask " + std::to_string (mask));
        };
        h.getFeedMask = [this] { return feedMask; };
        h.setLockMask = [this] (int mask)
        {
            lockMask = mask;
            log.push_back ("setLockMask " + std::to_string (mask));
        };
        h.getLockMask = [this] { return lockMask; };
        h.setInfluence = [this] (float value)
        {
            influence = value;
            // Two fixed decimals make the entry comparable as text: 1.6f is logged as
            // "setInfluence 1.60".
            log.push_back ("setInfluence " + juce::String (value, 2).toStdString());
        };
        h.getInfluence = [this] { return influence; };
        h.setReverbMode = [this] (int mode)
        {
            reverbMode = mode;
            log.push_back ("setReverbMode " + std::to_string (mode));
        };
        h.getReverbMode = [this] { return reverbMode; };
        h.isInstrumentSounding = [this] { return sounding; };
        // Accents and status lines go to lists of their own, which keeps exact comparisons of the
        // log free of them.
        h.accentWorld = [this] (float rain, float quake, float thunder) { accents.push_back ({ rain, quake, thunder }); };
        h.boundsOf = [this] (const juce::String& target)
        {
            const auto found = targets.find (target.toStdString());
            // An unlisted name such as "plate" gives an empty rectangle.
            return found != targets.end() ? found->second : juce::Rectangle<int>();
        };
        h.cardBounds = [] { return juce::Rectangle<int> (14, 606, 452, 268); };
        h.showStatus = [this] (const juce::String& text) { statuses.push_back (text.toStdString()); };
        return h;
    }

    // The log from the entry `from` on.
    std::vector<std::string> logSince (size_t from) const { return { log.begin() + (long) from, log.end() }; }

    struct Accent
    {
        float rain, quake, thunder;
    };

    AstroState sky;
    bool atPresent = false;
    // 31 has the five feed bits set, and a lock mask of 0 locks nothing.
    int feedMask = 31, lockMask = 0, reverbMode = 0;
    float influence = 1.0f;
    bool sounding = false;
    std::vector<Accent> accents;
    std::map<std::string, juce::Rectangle<int>> targets { { "map", { 732, 593, 560, 359 } },
                                                          { "wheel", { 900, 100, 300, 300 } } };
    std::vector<std::string> log, statuses;
};
