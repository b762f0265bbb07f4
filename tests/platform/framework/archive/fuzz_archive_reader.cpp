// Fuzz entry: any bytes read as a stream of tagged objects and strings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sample_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A static, so the classes are registered on the first input only and not for each one.
    static const bool registered = (RegisterSampleClasses(), true);
    (void)registered;
    CMemFile file(data, size);
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CObject>> owned;
    try {
        while (ar.GetBytesRemaining() > 0) {
            CArchive::LoadedObject loaded = ar.ReadObjectOrReference(nullptr);
            // Kept until the end, because later references in the stream point to objects read
            // earlier.
            if (loaded.owned)
                owned.push_back(std::move(loaded.owned));
            // Odd input sizes mix strings in between objects; even ones read objects only.
            if (ar.GetBytesRemaining() > 0 && (size & 1))
                (void)ar.ReadString();
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
