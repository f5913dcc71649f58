// Audio files loaded as the aux texture (the chooser and the saved state's "auxTexturePath").
// The first byte of an input picks the file's extension, and so the decoder; the rest is the file.

#include "processor/PluginProcessor.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp (true);
    // The texture at full level, so a loaded file is heard in the rendered block.
    if (auto* level = FuzzSupport::processor().apvts.getParameter ("aux_level"))
        level->setValueNotifyingHost (1.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
    if (size < 1)
        return 0;

    auto& p = FuzzSupport::processor();
    const auto file = FuzzSupport::writeScratch (data + 1, size - 1, extensions[data[0] % 5]);
    if (p.loadAuxTexture (file))
        FuzzSupport::check (p.auxTextureStatus.isEmpty() || p.auxTextureStatus.contains ("less audio"),
                            "a loaded texture with a failure message");
    else
        FuzzSupport::check (p.auxTextureStatus.isNotEmpty(), "a refused texture without a message");

    // The texture plays: every sample finite.
    FuzzSupport::renderAndCheck (p);

    static int runs = 0;
    if (++runs % 16 == 0)
        FuzzSupport::pumpMessages();
    return 0;
}
