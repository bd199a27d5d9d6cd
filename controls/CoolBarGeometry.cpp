/*
 * Takes the gripper strip off the client rectangle first, then places the close button and the two
 * raised lines relative to what is left.
 */
#include "controls/CoolBarGeometry.h"

namespace coolbar {

GripperGeometry LayOut(SideRect client, bool alongLeft)
{
    GripperGeometry g;
    g.client = client;
    int originX = 0;
    int originY = 0;
    if (alongLeft) {
        g.client.left += GripperSize;
        // 14 is the strip's 12 plus 2, so the button starts 2 pixels outside the original client:
        // a left of 2 becomes 14, then 0.
        originX = g.client.left - 14;
        originY = g.client.top;
    } else {
        g.client.top += GripperSize;
        originX = g.client.right - 12;
        originY = g.client.top - 14;
    }
    g.closeButton = {originX, originY, originX + CloseButtonSize, originY + CloseButtonSize};

    SideRect line = g.client.Inset(1);
    if (alongLeft) {
        line.left -= GripperSize;
        line.right = line.left + 3;
        line.top = originY + 16;
        g.firstLine = line;
        g.secondLine = line.Offset(3, 0);
    } else {
        line.top -= GripperSize;
        line.bottom = line.top + 3;
        line.right = originX - 3;
        g.firstLine = line;
        g.secondLine = line.Offset(0, 3);
    }
    return g;
}

} // namespace coolbar
