// Drawing the parts of windows: filled rectangles, frames in twelve styles,
// boxes, the 3-D bevel, shadows and the opening animation. These change the
// screen only; the window stack (window_stack.h) keeps track of windows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morv {

// Window codes: titles, bevels, shadows and effects.
enum : std::uint8_t {
  wcTop = 4,
  wcBottom = 5,
  wcLeft = 7,    // title left-aligned; bevel raised (top and left edges lit)
  wcRight = 8,   // title right-aligned; bevel sunken (bottom and right edges lit)
  wcCentre = 10,
  wcNoShadow = 11,  // also the frame of a panel
  wcShadowRight = 12,
  wcShadowLeft = 13,
  wcExplode = 20,
  wcPlain = 21,
};

inline constexpr std::uint8_t kShadowAttr = 0x08;

// The eight characters of a frame, in the order of FrameStyles.
struct FrameChars {
  std::uint8_t upperLeft, lowerLeft, upperRight, lowerRight, top, bottom, left, right;
};

// Styles 1-12; entry 0 is unused (style 0 means no frame).
extern const std::array<FrameChars, 13> FrameStyles;

// The milliseconds of one animation step: 10, or 20 on a CGA.
int AnimationStepMs();

// Every cell of the rectangle gets ch in attr (right limited to the screen);
// then the cursor goes to the screen's top-left cell.
void FillRect(int top, int left, int bottom, int right, std::uint8_t attr, std::uint8_t ch);

// Loads the current frame characters that DrawFrame draws with.
void SetFrameChars(std::uint8_t leftSide, std::uint8_t rightSide, std::uint8_t topLine, std::uint8_t bottomLine,
                   std::uint8_t lowerRight, std::uint8_t upperRight, std::uint8_t lowerLeft,
                   std::uint8_t upperLeft);
// The current frame around (x1, y1)-(x2, y2), the title centred on the top
// line and cut to the frame's inside. Callers give x2 > x1 and y2 > y1.
void DrawFrame(int x1, int y1, int x2, int y2, std::uint8_t frameAttr, std::uint8_t titleAttr,
               std::string_view title);
// A filled box, framed in style `frame` (0: no frame). Nothing below 2 x 2.
void DrawBox(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
             std::uint8_t frame);
// A filled box with its frame dark on the box colour and two edges lit:
// bevel wcLeft raised, wcRight sunken. Grows open unless effect is wcPlain.
void DrawBevelBox(int row, int col, int height, int width, std::uint8_t attr, std::uint8_t frame,
                  std::uint8_t effect, std::uint8_t bevel);
// Recolours the cells of the shadow of the box (kind wcShadowRight or
// wcShadowLeft); characters stay, cells off the screen are not touched.
void DrawShadow(int row, int col, int height, int width, std::uint8_t shadowAttr, std::uint8_t kind);
// The box grows out of its centre, one step delay per step, and ends drawn
// whole.
void GrowBox(int row, int col, int height, int width, std::uint8_t fillAttr, std::uint8_t frameAttr,
             std::uint8_t frame);

}  // namespace morv
