#pragma once

#include "core/InterfaceLanguage.h"

namespace vsbsetup {

// The report's headline in the user's language: Chinese, the window's own, or English.
[[nodiscard]] const char* Headline(bool ok, pelrin::Language language);

} // namespace vsbsetup
