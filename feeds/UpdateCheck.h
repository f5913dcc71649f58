#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// The daily update check: once a day the instrument reads the version of the latest release
// from its update host (service row 7, through NetFetch) and remembers whether it is newer than
// its own "1.0.0". The editor polls updateState() and copies updateInfo() under updateInfoLock.

struct UpdateInfo
{
    juce::String version;
    juce::String notes;
    juce::String url;      // the download page; always an accepted URL (see acceptedUpdateUrl)
};

// The one process-wide release record, empty until a check found a version. Read and written
// only under updateInfoLock. [any thread]
UpdateInfo& updateInfo();
extern juce::SpinLock updateInfoLock;

// 0: no check finished yet; 1: the latest check found nothing newer or failed; 2: the latest
// check found a newer release. [any thread]
std::atomic<int>& updateState();

// (major, minor, patch): the text split at every ".", each of the first three pieces read like
// atoi (saturating instead of overflowing); missing pieces are 0. [any thread]
std::array<int, 3> versionParts (const juce::String& version);

// The candidate when it is an https URL on the update host (exactly the host and port of
// service row 7) made of URL-safe characters; otherwise the product's default download page.
// The update notice hands only this to the browser. [any thread]
juce::String acceptedUpdateUrl (const juce::String& candidate);

constexpr int updateCheckDelayMs = 9000;          // after start
constexpr int updateCheckIntervalMs = 86400000;   // after the previous check ended

// Arms one check after delayMs; when it fires, the check runs on the update thread and, once it
// finished, arms the next one updateCheckIntervalMs later. The processor calls it once per
// process with updateCheckDelayMs. A later call replaces a check that is armed but has not
// started. [message thread]
void scheduleUpdateCheck (int delayMs);

// At quit: cancels every armed check, asks a running check to stop (its curl child is killed)
// and joins its thread. A later scheduleUpdateCheck starts afresh. [message thread]
void stopUpdateCheck();

// The check itself: latest.json, else version.txt; stores the record and the state. Returns
// false, storing nothing, when its thread was asked to exit. Blocks for up to about twice
// 9 s. [update thread; tests]
bool runUpdateCheck();
