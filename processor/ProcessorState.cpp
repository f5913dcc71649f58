// The saved state: the parameter tree and its root properties in JUCE's binary XML form, and the
// restore that re-applies them in order. Every value read from a block is checked here, at the
// boundary: parameter values, masks, the place and the aux-texture path.

#include "processor/PluginProcessor.h"

#include "common/OutsideText.h"
#include "feeds/NetFetch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace
{
constexpr int allNetServices = 255;
constexpr int allLockBits = (1 << 10) - 1;
constexpr int allFeedGroups = 31;

// The mark of the state form this version writes: with it, every mask is read as it stands.
// States without it come from versions with seven services and four feed groups, whose
// "everything on" (127, 15) must still read as everything on.
const juce::Identifier stateFormatId ("stateFormat");
constexpr int stateFormat = 2;

// A finite number written as text (or held as a number), else nothing.
std::optional<double> finiteNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        const double d = (double) value;
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    const auto text = value.toString().trim();
    if (text.isEmpty())
        return std::nullopt;
    const char* begin = text.toRawUTF8();
    char* end = nullptr;
    const double d = std::strtod (begin, &end);
    if (end == begin || *end != '\0' || ! std::isfinite (d))
        return std::nullopt;
    return d;
}

// A mask property: absent gives the default; text that is no number reads as 0; only the
// mask's own bits are kept.
int readMask (const juce::ValueTree& tree, const juce::Identifier& id, int fallback, int allBits)
{
    if (! tree.hasProperty (id))
        return fallback;
    const auto number = finiteNumber (tree[id]);
    if (! number.has_value() || *number < 0.0)
        return 0;
    return (int) std::min (*number, 2147483647.0) & allBits;
}

// A parameter value that is not a finite number takes the parameter's default; the parameter's
// own conversion then clamps it to its range.
void sanitiseParameterValues (juce::XmlElement& root, juce::AudioProcessor& processor)
{
    std::map<juce::String, const juce::RangedAudioParameter*> byId;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            byId[ranged->getParameterID()] = ranged;

    for (auto* child : root.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        const auto found = byId.find (child->getStringAttribute ("id"));
        if (found == byId.end())
            continue;
        if (! finiteNumber (child->getStringAttribute ("value")).has_value())
        {
            const auto* p = found->second;
            child->setAttribute ("value", (double) p->convertFrom0to1 (p->getDefaultValue()));
        }
    }
}

struct RestoredProperties
{
    juce::String pattern, auxPath, snapshotJson;
    int netMask = allNetServices, lockMask = 0, feedMask = allFeedGroups;
    bool oldMaskRead = false;   // a 127 or 15 of an unmarked state was read as everything on
    std::optional<double> latitude, longitude;
    juce::String placeName;
};

// What a restore applies after the tree: everything needed later is read before anything is
// applied, because relocating the sky rewrites the place and snapshot properties.
RestoredProperties readProperties (const juce::ValueTree& tree)
{
    RestoredProperties r;
    r.pattern = tree.getProperty ("seqPattern").toString();
    const bool literalMasks = tree.hasProperty (stateFormatId);

    // Unmarked, a stored 127 is the allow mask of a version with seven services: all of them on.
    r.netMask = readMask (tree, "netAllowMask", allNetServices, allNetServices);
    if (! literalMasks && r.netMask == 127)
    {
        r.netMask = allNetServices;
        r.oldMaskRead = true;
    }
    r.auxPath = tree.getProperty ("auxTexturePath").toString();

    r.lockMask = readMask (tree, "skyLockMask", 0, allLockBits);
    // Unmarked, a stored 15 is the feed mask of a version without the QUAKE group: all groups on.
    r.feedMask = readMask (tree, "skyFeedMask", allFeedGroups, allFeedGroups);
    if (! literalMasks && r.feedMask == 15)
    {
        r.feedMask = allFeedGroups;
        r.oldMaskRead = true;
    }

    if (tree.hasProperty ("latitude") && tree.hasProperty ("longitude"))
    {
        r.latitude = finiteNumber (tree["latitude"]);
        r.longitude = finiteNumber (tree["longitude"]);
    }
    r.placeName = OutsideText::boundedName (tree.getProperty ("locationName", "saved location").toString());
    r.snapshotJson = tree.getProperty ("astroSnapshotJson").toString();
    return r;
}
} // namespace

std::shared_ptr<bool> MorvanelProcessor::openStartUpRestoreWindow()
{
    auto open = std::make_shared<bool> (true);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([open] { *open = false; });
    return open;
}

void MorvanelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A copy of the tree with every parameter's current value; the live tree is not changed.
    auto state = apvts.copyState();
    state.setProperty (stateFormatId, stateFormat, nullptr);
    state.setProperty ("seqPattern", seqPatternToString(), nullptr);
    state.setProperty ("latitude", astroEngine.latitude.load(), nullptr);
    state.setProperty ("longitude", astroEngine.longitude.load(), nullptr);
    {
        const juce::ScopedLock lock (astroEngine.displayLock);
        state.setProperty ("locationName", astroEngine.placeName, nullptr);
    }

    // "VC2!", the text length, the XML on one line and a closing zero byte.
    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvanelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const bool startUp = *startUpRestoreWindow;
    *startUpRestoreWindow = false;
    restoreState (data, sizeInBytes, startUp ? StateOrigin::ownStartUp : StateOrigin::file);
}

std::unique_ptr<juce::XmlElement> MorvanelProcessor::readStateBlock (const void* data, int sizeInBytes)
{
    // JUCE's binary XML form, laid out as getXmlFromBinary reads it; the XML itself goes through
    // the door for outside XML (OutsideText::parseXml), never JUCE's parser. The default caps fit
    // a state: 149 PARAM children, some 15 attributes on the root.
    constexpr juce::uint32 magic = 0x21324356;   // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return nullptr;
    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = (std::size_t) std::min (sizeInBytes - 8, declaredLength);

    auto xml = OutsideText::parseXml (text, length);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return nullptr;
    xml->setTagName (stateType);
    return xml;
}

int MorvanelProcessor::startUpNetAllowMask (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return allNetServices;
    return readProperties (juce::ValueTree::fromXml (*xml)).netMask;
}

bool MorvanelProcessor::restoreState (const void* data, int sizeInBytes, StateOrigin origin)
{
    // The block, its XML and the root tag; then the tree replaces the live one under the tree's
    // lock (the framework's replaceState). A parameter without a value keeps its own.
    const auto xml = readStateBlock (data, sizeInBytes);
    if (xml == nullptr)
    {
        juce::Logger::writeToLog (juce::String (origin == StateOrigin::ownStartUp ? "The saved state" : "A state or patch")
                                  + " was refused: it is not a readable Velquorin state ("
                                  + juce::String (std::max (0, sizeInBytes)) + " bytes).");
        return false;
    }
    sanitiseParameterValues (*xml, *this);

    apvts.replaceState (juce::ValueTree::fromXml (*xml));

    // Listening to the new tree (a second registration is ignored); a restore is not undone.
    apvts.state.addListener (this);
    undoManager.clearUndoHistory();
    stateChangeCount.fetch_add (1, std::memory_order_relaxed);

    // The pattern, the network allow mask, the aux texture and both sky masks.
    const auto restored = readProperties (apvts.state);
    seqPatternFromString (restored.pattern);

    // The next save marks its masks as literal: an old "everything on" must go out as such.
    if (restored.oldMaskRead)
    {
        apvts.state.setProperty ("netAllowMask", restored.netMask, nullptr);
        apvts.state.setProperty ("skyFeedMask", restored.feedMask, nullptr);
    }

    if (origin == StateOrigin::ownStartUp)
    {
        netAllowedMask.store (restored.netMask);
    }
    else
    {
        // A file may switch services off, never on; the tree then says what is in force, so
        // the next save carries the same.
        const int allowed = restored.netMask & netAllowedMask.load();
        netAllowedMask.store (allowed);
        if (allowed != restored.netMask)
            apvts.state.setProperty ("netAllowMask", allowed, nullptr);
    }

    if (restored.auxPath.isNotEmpty())
    {
        if (juce::File::isAbsolutePath (restored.auxPath))
            loadAuxTexture (juce::File (restored.auxPath));
        else
            auxTextureStatus = "Aux texture: the saved path is not a full path.";
    }

    skyLockMask.store (restored.lockMask);
    skyFeedMask.store (restored.feedMask);

    // The place, when both coordinates are numbers; then the saved sky.
    if (restored.latitude.has_value() && restored.longitude.has_value())
        astroEngine.setLocation (*restored.latitude, *restored.longitude, restored.placeName, true);
    if (restored.snapshotJson.isNotEmpty())
        astroEngine.applySnapshot (AstroState::fromJson (restored.snapshotJson));

    // A live instrument comes back sampling the present rather than holding the saved sky.
    const bool live = params.read (Param::astroLive) > 0.5f;
    astroEngine.liveFollow.store (live);
    if (live)
    {
        astroEngine.atPresent.store (true);
        astroEngine.resampleRequested.store (true);
        astroEngine.wake();
    }
    return true;
}
