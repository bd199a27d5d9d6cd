#pragma once

#include <string>

// The systemd user unit of vspbusd: the one an installed PELRIN ships beside its
// programs, or the one vsbsetup writes for a vspbusd that runs from a build tree.
namespace vsbsetup {

inline constexpr const char* UnitName = "vspbusd.service";

// The unit shipped with this vsbsetup (<prefix>/lib/systemd/user/vspbusd.service when it
// runs from <prefix>/bin), or empty when it runs from a build tree, which ships none.
[[nodiscard]] std::string InstalledUnitPath();

// The user's own unit folder ($XDG_CONFIG_HOME/systemd/user, ~/.config/systemd/user),
// empty when neither is an absolute path.
[[nodiscard]] std::string UserUnitDirectory();

// The unit written for a build tree's vspbusd; empty when the program's path or the port
// directories in the environment cannot be written into a unit literally.
[[nodiscard]] std::string BuildTreeUnitText(const std::string& program);

// True when the text is a unit BuildTreeUnitText wrote, which an installed vsbsetup may
// replace: the user's own units are never touched.
[[nodiscard]] bool IsBuildTreeUnit(const std::string& text);

} // namespace vsbsetup
