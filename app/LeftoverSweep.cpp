#include "app/LeftoverSweep.h"

#include "common/AtomicFile.h"
#include "common/UserFolders.h"

LeftoverSweep::LeftoverSweep (const juce::File& settings) : juce::Thread ("Velquorin leftover sweep"), settingsFile (settings)
{
    startThread (juce::Thread::Priority::background);
}

LeftoverSweep::~LeftoverSweep()
{
    // One folder's listing at most is left to finish.
    stopThread (10000);
}

void LeftoverSweep::run()
{
    // The settings file's and its kept copies' ("Velquorin.settings.damaged-<time>") alone.
    int removed = AtomicFile::removeLeftovers (settingsFile.getParentDirectory(), settingsFile.getFileName());

    const auto documents = UserFolders::location (juce::File::userDocumentsDirectory).getChildFile ("Velquorin");
    const auto appData = UserFolders::location (juce::File::userApplicationDataDirectory).getChildFile ("Velquorin");
    for (const auto& folder : { appData.getChildFile ("SkyPresets"), documents.getChildFile ("Recordings"),
                                documents.getChildFile ("Exports"), documents.getChildFile ("Patches"),
                                documents.getChildFile ("Patterns") })
    {
        if (threadShouldExit())
            break;
        removed += AtomicFile::removeLeftovers (folder);
    }

    if (removed > 0)
        juce::Logger::writeToLog ("Removed " + juce::String (removed) + (removed == 1 ? " temporary file" : " temporary files")
                                  + " left by a save that was cut off.");
    count = removed;
    done = true;
}
