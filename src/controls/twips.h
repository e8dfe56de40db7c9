#pragma once
// The designs measure in twips; at 96 dots per inch a pixel is 15 twips.
// Qt scales these logical pixels for the screen's pixel ratio.

namespace controls {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / kTwipsPerPixel;
}

}  // namespace controls
