/*
 * Builds one palette that fixes every colour role in every colour group, then overrides the text,
 * base, button and highlight roles for the Disabled group only. ownColours applies that palette to
 * a window, and child widgets without their own palette follow it.
 */
#include "controls/window_colours.h"

#include "controls/palette.h"

#include <QWidget>

namespace controls {

namespace {

// Text that stays readable (though dimmed) on the light page when disabled.
const QColor kDisabledText{0x6e, 0x78, 0x84};

// Sets the role for the Active, Inactive and Disabled groups at once, so the colour also serves as
// the disabled one unless a later Disabled call replaces it.
void setAll(QPalette& colours, QPalette::ColorRole role, const QColor& colour)
{
    colours.setColor(QPalette::All, role, colour);
}

}  // namespace

QPalette productPalette()
{
    QPalette colours;
    setAll(colours, QPalette::Window, palette::kPage);
    setAll(colours, QPalette::WindowText, palette::kText);
    setAll(colours, QPalette::Base, Qt::white);
    setAll(colours, QPalette::AlternateBase, QColor(0xee, 0xf2, 0xf7));
    setAll(colours, QPalette::Text, palette::kText);
    setAll(colours, QPalette::PlaceholderText, palette::kMutedText);
    setAll(colours, QPalette::Button, QColor(0xe9, 0xee, 0xf4));
    setAll(colours, QPalette::ButtonText, palette::kText);
    setAll(colours, QPalette::BrightText, Qt::white);
    setAll(colours, QPalette::Highlight, palette::kAccent);
    setAll(colours, QPalette::HighlightedText, Qt::white);
    setAll(colours, QPalette::Link, palette::kAccentPressed);
    setAll(colours, QPalette::LinkVisited, palette::kAccentPressed);
    setAll(colours, QPalette::ToolTipBase, Qt::white);
    setAll(colours, QPalette::ToolTipText, palette::kText);
    setAll(colours, QPalette::Light, Qt::white);
    setAll(colours, QPalette::Midlight, QColor(0xf0, 0xf3, 0xf7));
    setAll(colours, QPalette::Mid, QColor(0xb8, 0xc4, 0xd2));
    setAll(colours, QPalette::Dark, QColor(0x8a, 0x97, 0xa6));
    setAll(colours, QPalette::Shadow, QColor(0x4a, 0x55, 0x63));
    // These must come after every setAll. Run earlier, the shared colours would overwrite them in
    // the Disabled group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, kDisabledText);
    // A disabled input field takes the page colour instead of white, so it reads as part of the
    // page.
    colours.setColor(QPalette::Disabled, QPalette::Base, palette::kPage);
    colours.setColor(QPalette::Disabled, QPalette::Button, palette::kTrack);
    colours.setColor(QPalette::Disabled, QPalette::Highlight, palette::kDisabled);
    return colours;
}

void ownColours(QWidget& window)
{
    // Replaces the window's whole palette. Each call builds a fresh one.
    window.setPalette(productPalette());
}

}  // namespace controls
