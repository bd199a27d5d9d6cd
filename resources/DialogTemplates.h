#pragma once

#include <QString>
#include <span>

// Dialog templates as data: every control with its id, kind, text and place. Positions
// and sizes are in dialog units, which the window side converts through the dialog
// font's metrics (x unit = average character width / 4, y unit = character height / 8).
namespace res {

enum class ControlKind
{
    Label,
    Icon,
    GroupBox,
    Edit,
    PushButton,
    DefaultPushButton,
    RadioButton,
    DropListCombo, // a list to pick from, no typing
    DropDownCombo, // an edit field with a list
    ListView,      // report style: columns and rows
    IpAddress,
};

enum ControlFlag : unsigned
{
    NoFlags = 0,
    Sorted = 1u << 0,     // combo items kept in sorted order
    DigitsOnly = 1u << 1, // edit takes digits only
    Masked = 1u << 2,     // edit shows its input masked (passwords)
    RightAligned = 1u << 3,
    GroupStart = 1u << 4, // first radio button of a group
};

struct ControlTemplate
{
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;
    unsigned flags = NoFlags;
    std::span<const char* const> items = {};
};

struct DialogTemplate
{
    int id;
    const char* caption;
    int width, height;
    const char* fontFace;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

// The template of that id (100, 133, 137, 153, 157), or nullptr.
[[nodiscard]] const DialogTemplate* FindDialogTemplate(int id);

// A caption, control text or list item of these templates in the interface's language.
[[nodiscard]] QString DialogText(const char* source);

} // namespace res
