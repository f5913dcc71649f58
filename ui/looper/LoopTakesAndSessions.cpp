// Performance takes and loop sessions on the looper page. They are not built yet: until they
// are, their buttons and tools say so in one sentence instead of doing nothing.

#include "ui/looper/LoopPanel.h"

namespace
{
const char* const takesLater = "Performance takes are not available yet.";
const char* const sessionsLater = "Loop sessions are not available yet.";
} // namespace

void LoopPanel::recordTake()
{
    station().statusMessage = takesLater;
    refresh();
}

void LoopPanel::chooseRecording()
{
    station().statusMessage = takesLater;
    refresh();
}

void LoopPanel::loopLastTake()
{
    station().statusMessage = takesLater;
    refresh();
}

void LoopPanel::saveSession()
{
    station().statusMessage = sessionsLater;
}

void LoopPanel::chooseSession()
{
    station().statusMessage = sessionsLater;
    refresh();
}
