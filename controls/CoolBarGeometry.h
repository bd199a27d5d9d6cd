#pragma once

#include "controls/SideRect.h"

// Where a docking pane's gripper and close button go, as plain arithmetic.
namespace coolbar {

constexpr int GripperSize = 12; // thickness of the gripper strip
constexpr int CloseButtonSize = 13;

struct GripperGeometry
{
    SideRect client;      // what is left for the pane's child
    SideRect closeButton; // the 13×13 button square
    SideRect firstLine;   // the two raised lines of the gripper
    SideRect secondLine;
};

// The gripper strip taken out of the client rectangle. alongLeft: docked on the top or
// bottom edge, where the strip runs down the pane's left side with the button at its top;
// otherwise it runs along the top with the button at its right end.
[[nodiscard]] GripperGeometry LayOut(SideRect client, bool alongLeft);

} // namespace coolbar
