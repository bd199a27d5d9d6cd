#pragma once

class QFont;
class QString;

namespace res {

// The system's texts ask for 宋体 (SimSun); map it to an installed CJK font once at
// start-up so that every font naming it draws Chinese text.
void InstallFontSubstitutes();

// A font of the given face at a point size (dialog fonts).
[[nodiscard]] QFont PointFont(const char* face, int pointSize);

// A font of the given face with a cell height in pixels (the log panes' font).
[[nodiscard]] QFont PixelFont(const char* face, int pixelHeight);

} // namespace res
