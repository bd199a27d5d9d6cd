#pragma once

#include "core/InterfaceLanguage.h"

// The interface in that language: under English the program's own translation (built into
// the program) with Qt's texts in their English source; under Chinese the program's texts as
// they stand and Qt's own (the standard buttons: "确定", "取消") from Qt's Chinese translation
// installed with Qt (Debian qt6-translations-l10n; without it a warning, and Qt's English
// stays). A second call replaces what the first installed.
void InstallTranslations(pelrin::Language language);
