#pragma once

#include "sky/DeviceLocation.h"

// The Linux location service: GeoClue2 over the D-Bus system bus.
//
// GeoClue has no permission query of its own (its agent decides when a client starts), so the
// status reads as authorised and a refusal arrives as a failure with code errorDenied. Each
// position request runs on a worker thread of its own with a private bus connection; every wait
// there polls in short steps, so stop() and destruction end it promptly. Answers come back to the
// message thread by an asynchronous call; an answer of a stopped request is dropped. When no bus or
// no GeoClue answers, the request fails at once with `unavailableMessage`.
struct DeviceLocationLinux
{
    static const char* const unavailableMessage;
    static const char* const refusedMessage;
    static const char* const noFixMessage;
    static const char* const noAnswerMessage;

    // [message thread, may allocate] busAddress: a D-Bus address to use instead of the system bus
    // (DBUS_SYSTEM_BUS_ADDRESS, else the standard system bus socket).
    static DeviceLocation::Provider makeProvider (DeviceLocation::Events events, const juce::String& busAddress = {});
};
