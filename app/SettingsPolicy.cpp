#include "app/SettingsPolicy.h"

#include "feeds/NetFetch.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <type_traits>

namespace
{
using Why = SettingsPolicy::Plan::Why;

constexpr int allServices = (1 << std::extent_v<decltype (feedInfos)>) - 1;

// Said when the defaults stand in for a file: which network services they leave off.
juce::String keptServicesClause (const SettingsPolicy::Plan& plan)
{
    if (plan.nothingReadable)
        return ", with every network service switched off (NET switches them on)";
    if ((plan.keptMask & allServices) == allServices)
        return {};
    return ", with the network services that were switched off left off";
}

// What befell part of the values, most serious first.
juce::String partWhat (const SettingsPolicy::Plan& plan)
{
    if (plan.leftOut)
        return "could not be read and was left out";
    if (plan.wouldNotFit)
        return "would not fit once written and was left out";
    if (plan.cut)
        return "was too long to read and was cut";
    return "could not be read as it stands and was changed";
}

// A file this user may not read: why, and how to get it back.
juce::String permissionWhy (const SettingsPolicy::Found& found)
{
    return found.owner != found.user ? " (permission denied: it belongs to " + found.owner + ")" : " (permission denied)";
}

juce::String permissionAdvice (const SettingsPolicy::Found& found, const juce::File& unreadable, const juce::File& place)
{
    const auto how = found.owner != found.user ? "make it yours (sudo chown " + found.user + " " + unreadable.getFullPathName() + ")"
                                               : "make it readable (chmod u+r " + unreadable.getFullPathName() + ")";
    return "; to use it again, " + how + (unreadable != place ? " and rename it " + place.getFileName() : juce::String());
}
} // namespace

juce::StringPairArray SettingsPolicy::defaultsKeeping (int netAllowMask)
{
    // The state form whose masks are read as they stand (ProcessorState.cpp's stateFormat 2); the
    // parameters, the pattern and the rest keep a new processor's own values.
    juce::XmlElement state (MorvanelProcessor::stateType);
    state.setAttribute ("stateFormat", 2);
    state.setAttribute ("netAllowMask", netAllowMask);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    juce::StringPairArray values (false);
    values.set (SettingsText::savedStateKey, block.toBase64Encoding());
    return values;
}

bool SettingsPolicy::isStandInDefaults (const juce::MemoryBlock& state)
{
    const auto xml = MorvanelProcessor::readStateBlock (state.getData(), (int) state.getSize());
    if (xml == nullptr || xml->getNumChildElements() > 0)
        return false;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (xml->getAttributeName (i) != "stateFormat" && xml->getAttributeName (i) != "netAllowMask")
            return false;
    return true;
}

SettingsPolicy::Written SettingsPolicy::write (juce::StringPairArray& values, const Found* readFrom)
{
    Written written;
    written.text = readFrom != nullptr
                       ? SettingsText::rewrite (readFrom->reading, readFrom->bytes.getData(), readFrom->bytes.getSize(), written.leftOut)
                       : SettingsText::write (values, written.leftOut);

    // The saved state is kept before every other value, so it is left out only when it would not
    // fit even alone. Its switches stand in for it, and the other values are kept beside them.
    if (written.leftOut.contains (SettingsText::savedStateKey))
    {
        const auto state = SettingsText::readableState (values[SettingsText::savedStateKey]);
        const auto mask = state.isEmpty() ? 0 : MorvanelProcessor::startUpNetAllowMask (state.getData(), (int) state.getSize());
        values.set (SettingsText::savedStateKey, defaultsKeeping (mask)[SettingsText::savedStateKey]);
        written.leftOut.clear();
        written.text = SettingsText::write (values, written.leftOut);
        written.standIn = true;
    }
    for (const auto& name : written.leftOut)
        values.remove (juce::StringRef (name));
    return written;
}

SettingsPolicy::Plan SettingsPolicy::plan (const Found& found, EarlierStarts starts)
{
    Plan plan;
    if (found.kind == Found::Kind::nothing)
        return plan;

    const bool isSettings = found.kind == Found::Kind::read && found.reading.isSettings;
    // The defaults stand in the file's place, with the allow mask of its saved state as read, or
    // of what survives of it; a file set aside whose switches cannot be read (no state, or none
    // that survives) switches no service on.
    const auto defaults = [&] (Why why)
    {
        plan.why = why;
        const auto state = isSettings ? found.reading.savedState
                         : found.kind == Found::Kind::read ? SettingsText::survivingSavedState (found.bytes.getData(), found.bytes.getSize())
                                                           : juce::MemoryBlock();
        plan.nothingReadable = state.isEmpty();
        plan.keptMask = plan.nothingReadable ? 0 : MorvanelProcessor::startUpNetAllowMask (state.getData(), (int) state.getSize());
        plan.values = defaultsKeeping (plan.keptMask);
        plan.text = write (plan.values).text;
        plan.keepAside = true;
        return plan;
    };

    if (starts == EarlierStarts::lastTwoUnfinished)
        return defaults (Why::unfinished);
    if (! isSettings)
        return defaults (found.kind == Found::Kind::forbidden ? Why::forbidden : Why::unreadable);

    // The app's text of the values; what it cannot hold (beyond a cap once rewritten) is lost
    // from the file as a value left out is.
    plan.values = found.reading.values;
    auto written = write (plan.values, &found);
    plan.text = std::move (written.text);
    if (plan.values.containsKey (SettingsText::audioSetupKey))
        plan.audioSetup = found.reading.audioSetup;

    plan.cut = found.reading.cut;
    plan.leftOut = found.reading.leftOut;
    plan.changed = found.reading.changed;
    plan.wouldNotFit = ! written.leftOut.isEmpty() || written.standIn;
    if (plan.cut || plan.leftOut || plan.changed || plan.wouldNotFit)
    {
        plan.why = Why::part;
        plan.keepAside = true;
    }
    else if (plan.text.size() == found.bytes.getSize() && std::memcmp (plan.text.data(), found.bytes.getData(), plan.text.size()) == 0)
    {
        plan.why = Why::asWritten;
        plan.text.clear();
    }
    else
    {
        plan.why = Why::relaid;
    }
    return plan;
}

juce::String SettingsPolicy::notice (const Plan& plan, const Found& found, EarlierStarts starts, const Outcome& outcome)
{
    const auto path = outcome.file.getFullPathName();
    const auto unsaved = "The settings file " + path + " cannot be written; ";
    switch (plan.why)
    {
        case Why::nothing:
            return starts == EarlierStarts::unknown ? unsaved + "no change is saved while it cannot be written." : juce::String();
        case Why::asWritten:
        case Why::relaid:
            if (outcome.inPlace && (plan.why == Why::relaid || starts != EarlierStarts::unknown))
                return {};
            return unsaved + "its settings are used, but no change is saved while it cannot be written.";
        case Why::part:
        case Why::unreadable:
        case Why::forbidden:
        case Why::unfinished:
            break;
    }

    juce::String what;
    if (plan.why == Why::part)
        what = "Part of the settings file " + partWhat (plan);
    else if (plan.why == Why::unfinished)
        what = "The last two starts ended before the window appeared";
    else
        what = "The settings file could not be read" + (plan.why == Why::forbidden ? permissionWhy (found) : juce::String());

    const auto used = plan.why == Why::part ? juce::String ("the rest is used") : "the defaults are used" + keptServicesClause (plan);
    if (! outcome.inPlace)
    {
        const auto why = outcome.folderWritable ? "nothing could be written beside it" : "its folder cannot be written";
        return what + "; as " + why + ", the settings file " + path + " stays as it is, " + used
               + " and nothing will be saved over it"
               + (plan.why == Why::forbidden ? permissionAdvice (found, outcome.file, outcome.file) : juce::String()) + ".";
    }

    const auto kept = outcome.kept.getFullPathName();
    if (plan.why == Why::part)
        return what + "; the whole file was kept as " + kept + ".";
    return what + (plan.why == Why::unfinished ? "; the settings file was kept as " : "; it was kept as ") + kept + " and " + used
           + (plan.why == Why::forbidden ? permissionAdvice (found, outcome.kept, outcome.file) : juce::String()) + ".";
}
