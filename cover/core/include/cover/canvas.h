#pragma once
#include <memory>
#include <vector>

#include "cover/base_object.h"

// Canvas kinds, the value of CCanvas::m_nType.
inline constexpr SHORT kCanvasBooklet = 0;
inline constexpr SHORT kCanvasRearBooklet = 1;
inline constexpr SHORT kCanvasInlay = 2;
inline constexpr SHORT kCanvasDisc = 3;

using CoverObjectList = std::vector<std::unique_ptr<CBaseObject>>;

// One printable part of the package: its size, its guides and its objects in
// z-order (the first is drawn first, at the bottom).
class CCanvas : public CObject {
    SV_DECLARE_SERIAL(CCanvas)
public:
    CCanvas() = default;
    CCanvas(SHORT kind, LONG width, LONG height, std::vector<LONG> guides = {});

    SHORT m_nType = kCanvasBooklet;
    LONG m_nWidth = 0;   // 0.01 mm
    LONG m_nHeight = 0;  // 0.01 mm
    std::vector<LONG> m_guides;
    CoverObjectList m_objects;  // owned

    void Serialize(CArchive& ar) override;

    // Storing writes the count and each object of list; loading reads the
    // count and appends that many objects (each must be a graphic object) to
    // list. A failed load throws and leaves list as it was.
    virtual void SerializeObjects(CArchive& ar, CoverObjectList& list);

    // Writes objects in the layout SerializeObjects reads back (used for a
    // list of objects the caller does not own, such as a selection).
    static void StoreObjects(CArchive& ar, const std::vector<const CBaseObject*>& objects);

protected:
    // The kind every object of this class has, or -1 when the kind is stored.
    virtual SHORT FixedKind() const { return -1; }
};

// The disc label: round, with a hole. Its guides are the outer edge and the
// edge of the hole, as insets from the canvas edge.
class CDiscCanvas : public CCanvas {
    SV_DECLARE_SERIAL(CDiscCanvas)
public:
    // For loading: kind 3, no guides.
    CDiscCanvas() { m_nType = kCanvasDisc; }
    CDiscCanvas(LONG holeDiameter, LONG width, LONG height);

    LONG m_nHoleDiameter = 0;  // 0.01 mm

    void Serialize(CArchive& ar) override;

protected:
    SHORT FixedKind() const override { return kCanvasDisc; }
};
