// SAVE PTN and LOAD PTN: the dialogs, and what their results do (savePatternTo, loadPatternFrom).

#include "ui/pages/SeqPanel.h"

#include "common/AtomicFile.h"
#include "common/OutsideText.h"
#include "common/RegularFile.h"
#include "ui/pages/PatternFile.h"
#include "ui/theme/SaveTarget.h"

#include <algorithm>

namespace
{
// The pattern file's number members and the parameters they carry, in the order they are applied.
struct NumberMember
{
    // The parameter's ID in the processor's value tree, which loadPatternFrom looks up; an ID the
    // tree does not know is skipped there.
    const char* paramId;
    // A pointer to a member, not to a value: one constant table serves any Contents object, and
    // loadPatternFrom applies it to the one it has just parsed. An empty optional means the file
    // held no such number.
    std::optional<double> PatternFile::Contents::*value;
};

// savePatternTo fills these four members by name rather than through this table, so a number added
// here has to be filled there as well.
constexpr NumberMember numberMembers[] = {
    { "seq_swing", &PatternFile::Contents::swing },
    { "seq_bpm", &PatternFile::Contents::tempo },
    { "seq_root", &PatternFile::Contents::root },
    { "seq_scale", &PatternFile::Contents::scale },
};

// Has no default case, so a compiler can warn when Problem gains a value without a sentence. The
// empty text belongs to Problem::none, for which loadPatternFrom does not call this.
juce::String readProblem (RegularFile::Problem problem)
{
    switch (problem)
    {
        case RegularFile::Problem::missing:    return "The pattern file was not found.";
        case RegularFile::Problem::notRegular: return "Only a regular file can be loaded as a pattern.";
        case RegularFile::Problem::tooLarge:   return "This file is too large to be a pattern.";
        case RegularFile::Problem::unreadable: return "Could not read the pattern file.";
        case RegularFile::Problem::none:       break;
    }
    return {};
}
} // namespace

void SeqPanel::chooseFileToSave()
{
    const auto folder = PatternFile::folder();
    // The chooser is a member because launchAsync returns while the dialog is still open, and
    // destroying the chooser would take the dialog with it.
    fileChooser = std::make_unique<juce::FileChooser> ("Save pattern", folder.getChildFile (PatternFile::defaultName),
                                                       PatternFile::fileFilter);
    constexpr int dialogFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting;
    // The page can be gone by the time the dialog is answered, hence the weak reference. A
    // cancelled dialog yields an empty juce::File, which is ignored.
    fileChooser->launchAsync (dialogFlags, [page = juce::WeakReference<SeqPanel> (this)] (const juce::FileChooser& chooser) {
        if (const auto file = chooser.getResult(); page != nullptr && file != juce::File())
            page->savePatternChosen (file);
    });
}

void SeqPanel::savePatternChosen (const juce::File& chosen)
{
    // The file is written from the callback, so nothing has been saved yet when this call is made.
    // The callback takes a weak reference because a question to the user may outlast the page.
    SaveTarget::saveAsking (chosen, PatternFile::extension, PatternFile::fileFilter, *this,
                            [page = juce::WeakReference<SeqPanel> (this)] (const juce::File& file)
                            {
                                if (page != nullptr)
                                    page->savePatternTo (file);
                            });
}

void SeqPanel::chooseFileToLoad()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Load pattern", PatternFile::folder(), PatternFile::fileFilter);
    constexpr int dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // As in chooseFileToSave, the answer arrives later: the weak reference covers a closed page
    // and the empty file a cancelled dialog.
    fileChooser->launchAsync (dialogFlags, [page = juce::WeakReference<SeqPanel> (this)] (const juce::FileChooser& chooser) {
        if (const auto file = chooser.getResult(); page != nullptr && file != juce::File())
            page->loadPatternFrom (file);
    });
}

bool SeqPanel::savePatternTo (const juce::File& file)
{
    PatternFile::Contents contents;
    // The slots, the chain and the masks travel as one text; the four numbers are parameters and
    // are read separately.
    contents.cells = processor.seqPatternToString();
    contents.swing = processor.params.read (Param::seqSwing);
    contents.tempo = processor.params.read (Param::seqBpm);
    contents.root = processor.params.read (Param::seqRoot);
    contents.scale = processor.params.read (Param::seqScale);

    // The bytes are UTF-8. The string needs a name because data() points into it and must stay
    // valid during the write; size() leaves out the terminating zero.
    const auto text = PatternFile::toText (contents).toStdString();
    if (! AtomicFile::replaceWithData (file, text.data(), text.size()))
    {
        showMessage ("Could not save the pattern.");
        return false;
    }
    showMessage ("Saved " + file.getFileName());
    return true;
}

bool SeqPanel::loadPatternFrom (const juce::File& file)
{
    // Everything is checked before anything changes.
    const auto refuse = [this] (const juce::String& sentence) {
        showMessage (sentence);
        // The store is untouched at this point, so this sets the controls to the values that were
        // there before the attempt.
        syncControls();
        repaint();
        return false;
    };

    juce::MemoryBlock bytes;
    if (const auto problem = RegularFile::read (file, PatternFile::maxBytes, bytes); problem != RegularFile::Problem::none)
        return refuse (readProblem (problem));

    PatternFile::Contents contents;
    // Parsing fills only the local contents, so a file that fails halfway leaves no trace in the
    // store or the parameters.
    const auto parsed = PatternFile::parse (OutsideText::fromBytes (bytes.getData(), bytes.getSize()), contents);
    if (parsed.failed())
        return refuse (parsed.getErrorMessage());

    // The store, then the property without the undo manager: loading is not an undoable step
    // (the edits after it are).
    auto& state = processor.apvts;
    // The property is then written from the store, not from the file's text, so the two agree on
    // what was actually taken in.
    processor.seqPatternFromString (contents.cells);
    state.state.setProperty ("seqPattern", processor.seqPatternToString(), nullptr);

    // A number the file leaves out counts as 0; every number is brought into its parameter's
    // range before it is narrowed to float (a double beyond the floats has no float value).
    for (const auto& member : numberMembers)
        if (auto* parameter = state.getParameter (member.paramId))
        {
            // For a range of 0 to 12, a value of 1e300 becomes 12 and a missing one 0. Where a
            // range starts above 0, a missing number ends up at the start of that range.
            const auto range = parameter->getNormalisableRange();
            const auto value = std::clamp ((contents.*member.value).value_or (0.0), (double) range.start, (double) range.end);
            // The host interface takes values scaled to 0..1. Notifying also lets the attached
            // knobs and the scale box follow without further code here.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
        }

    // A loaded pattern plays once the clock runs.
    if (auto* on = state.getParameter ("seq_on"))
        on->setValueNotifyingHost (on->convertTo0to1 (1.0f));

    showMessage ("Loaded " + file.getFileName());
    // The slot buttons, the Steps box and the chain have no parameter attachment, so they must be
    // refreshed by hand after the store has changed.
    syncControls();
    repaint();
    return true;
}
