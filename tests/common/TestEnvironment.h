#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

// Every test that touches files, settings or the log runs in a fresh temporary home: HOME and
// MORVANEL_LOG_DIR point into it, TZ is UTC. HOME alone moves the Documents and application-data
// folders: JUCE reads them from ~/.config/user-dirs.dirs (absent here, so ~/Documents and
// ~/.config), never from XDG_* variables in the environment. A death test's child process works in
// its parent's home.
class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::File home;
    juce::File documents() const { return home.getChildFile ("Documents"); }
    juce::File config() const { return home.getChildFile (".config"); }
    juce::File logDir() const { return home.getChildFile ("log"); }

private:
    juce::StringPairArray savedEnvironment;
    bool ownsHome = true;
};

// Runs the JUCE message loop (the test main owns it) until the predicate holds or the time-out
// passes. Returns the predicate's last value.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs);

// Runs the message loop for a fixed time.
void pumpMessages (int milliseconds);

// Runs the message loop until every message posted before the call has been handled (the queue
// is first in, first out), or the time-out passes. Returns whether they were.
bool pumpPostedMessages (int timeoutMs = 10000);
