// The sun photo: the image request is answered with the input.

#include "feeds/LiveImagery.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzSupport::setUp();
    FuzzSupport::allowServices (1 << 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Must come before the fetch, which is answered with these bytes.
    FuzzSupport::setAnswer (data, size);
    // An invalid image is a proper outcome for bytes that are no picture; only a valid one has its
    // width and height checked.
    const auto image = LiveImagery::fetchSunImage();
    if (image.isValid())
        FuzzSupport::check (image.getWidth() == LiveImagery::sunImageSize && image.getHeight() == LiveImagery::sunImageSize,
                            "a sun photo of other dimensions was kept");
    return 0;
}
