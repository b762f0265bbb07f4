// Fuzz entry: any bytes as a cover file. Loading must either succeed or throw
// the archive error, and a loaded document must save.
#include <cstddef>
#include <cstdint>

#include "cover/plakora_doc.h"
#include "framework/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CPlakoraDoc* doc = new CPlakoraDoc();
    CMemFile file(data, size);
    try {
        CArchive ar(&file, CArchive::load);
        doc->Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    }
    CMemFile out;
    CArchive store(&out, CArchive::store);
    doc->Serialize(store);
    for (const auto& canvas : doc->m_canvases)
        for (const auto& object : canvas->m_objects)
            (void)doc->ExpandPlaceholders(object->m_nType == kObjectText ? "<tracktitles>" : "");
    return 0;
}
