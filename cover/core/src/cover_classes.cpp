/*
 * Registers the run-time classes of canvases, cover objects and track info with CRuntimeClass; the
 * CPlakoraDoc constructor calls it, so this precedes any archive a document reads.
 */
#include "cover/cover_classes.h"
#include "cover/canvas.h"
#include "cover/image_obj.h"
#include "cover/rectangle_obj.h"
#include "cover/text_obj.h"
#include "cover/track_info.h"

void RegisterCoverClasses()
{
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CCanvas));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CDiscCanvas));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CRectangleObj));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CTextObj));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CImageObj));
    CRuntimeClass::Register(SV_RUNTIME_CLASS(CTrackInfo));
}
