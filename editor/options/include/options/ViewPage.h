#pragma once
// "View" (224), the second page of the "Preferences" sheet: the level axis
// in dB, the skinned look of the frame, the selection grid and its number of
// lines, all in the profile section "General". OK and Apply write the four
// values; a changed "UseSkin" switches the frame's look at once (through the
// switcher the frame installs), and every document then hears hint 4 so its
// views reread the settings. The grid line count must be 1 to 64: the page
// is not left with another. User-interface thread only.
#include <functional>

#include "framework/propsheet.h"

class CViewPage : public CPropertyPage {
public:
    static constexpr UINT IDD = 224;
    enum : int {
        IDC_DB_VERTICAL_AXIS = 518,
        IDC_SHOW_SELECTION_GRID = 519,
        IDC_USE_SKIN = 520,
        IDC_GRID_LINE_COUNT = 1236,
    };
    static constexpr UINT kMinGridLines = 1;
    static constexpr UINT kMaxGridLines = 64;

    CViewPage();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Refuses (FALSE, the range message shown) a grid line count outside 1..64.
    BOOL OnApply() override;
    void OnOK() override;

    int m_bDBVerticalAxis;
    int m_bUseSkin;
    int m_bShowSelectionGrid;
    UINT m_nGridLineCount;

    // What switches the look of the frame: the main frame installs one while
    // it exists. Answers the previous one; empty removes it.
    using SkinSwitcher = std::function<void(bool bSkinned)>;
    static SkinSwitcher SetSkinSwitcher(SkinSwitcher switcher);
    // What tells every document that view settings changed (hint 4); the
    // application installs it. Answers the previous one.
    using DocumentNotifier = std::function<void()>;
    static DocumentNotifier SetDocumentNotifier(DocumentNotifier notifier);

private:
    bool m_bLoading = false;
};
