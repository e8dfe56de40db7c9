#pragma once
// The colours of the product's look, shared by every owner-drawn control
// and the window backgrounds, so that both programs look alike.

#include <QColor>

namespace controls::palette {

inline const QColor kAccent{0x1f, 0x6f, 0xd1};       // buttons, links, selection
inline const QColor kAccentHover{0x19, 0x62, 0xbd};  // darker: white captions stay readable
inline const QColor kAccentPressed{0x17, 0x58, 0xa8};
inline const QColor kNavy{0x10, 0x2a, 0x43};  // banner and navigation column
inline const QColor kNavyLight{0x1c, 0x3d, 0x5e};
inline const QColor kSafe{0x2e, 0xa0, 0x5a};    // protected, clean
inline const QColor kDanger{0xd6, 0x45, 0x3d};  // threats, protection off
inline const QColor kText{0x22, 0x2b, 0x36};
inline const QColor kMutedText{0x5f, 0x6b, 0x7a};
inline const QColor kDisabled{0xa9, 0xb3, 0xbe};
inline const QColor kDisabledOnDark{0x5d, 0x75, 0x90};  // faint on the navigation column
inline const QColor kFocusDark{0x0b, 0x1f, 0x33};       // focus ring on light pages
inline const QColor kFocusLight{0xff, 0xff, 0xff};      // focus ring on dark or accent faces
inline const QColor kPage{0xf6, 0xf8, 0xfb};            // page background
inline const QColor kTrack{0xe2, 0xe7, 0xee};           // progress track, borders

}  // namespace controls::palette
