#include "app/DisplayCheck.h"

#include "processor/ProcessLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

bool DisplayCheck::displayOpens()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void DisplayCheck::reportNoDisplay()
{
    ProcessLog::open();
    if (ProcessLog::file() != juce::File())
        std::fprintf (stderr, "%s\n", noDisplaySentence);
    juce::Logger::writeToLog (noDisplaySentence);
}
