#pragma once

class QIcon;
class QPixmap;

namespace res {

// The icon resource of that id, drawn from its SVG; a null icon when there is none.
[[nodiscard]] QIcon LoadIcon(int id);

// The icon of that id rendered at size × size pixels.
[[nodiscard]] QPixmap LoadIconPixmap(int id, int size);

} // namespace res
