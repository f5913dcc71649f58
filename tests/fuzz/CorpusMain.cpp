// Runs a fuzz target over its corpus without libFuzzer: every file named on the command line,
// or found below a folder named there, is given to LLVMFuzzerTestOneInput once, in name order.
// A crash or a failed check ends the program with an error, which fails the test.

#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    juce::Array<juce::File> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File path (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));
        if (path.isDirectory())
            inputs.addArray (path.findChildFiles (juce::File::findFiles, true));
        else if (path.existsAsFile())
            inputs.add (path);
        else
        {
            std::fprintf (stderr, "no such corpus: %s\n", argv[i]);
            return 2;
        }
    }
    inputs.sort();

    if (inputs.isEmpty())
    {
        std::fprintf (stderr, "the corpus is empty\n");
        return 2;
    }

    for (const auto& file : inputs)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
        {
            std::fprintf (stderr, "could not read %s\n", file.getFullPathName().toRawUTF8());
            return 2;
        }
        std::fprintf (stderr, "%s\n", file.getFileName().toRawUTF8());
        LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }
    std::printf ("%d inputs ran\n", inputs.size());
    return 0;
}
