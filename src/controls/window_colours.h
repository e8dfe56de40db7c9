#pragma once
// The product's own colours for whole windows. The pages are drawn on light
// artwork, so a dark or custom desktop theme that only changed the text
// colour would leave light text on a light page. Every palette role is set
// in every state, so no desktop theme reaches a caption. A menu or message
// box is a window of its own and does not inherit the colours of the window
// it opens from: each gets them itself (a list's pop-up follows its box).

#include <QPalette>

class QWidget;

namespace controls {

// Dark text on light pages, white lists, accent selection and links.
QPalette productPalette();

// Gives window and its controls the product's colours.
void ownColours(QWidget& window);

}  // namespace controls
