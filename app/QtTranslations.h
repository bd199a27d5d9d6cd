#pragma once

// Qt's own texts (the standard buttons of message boxes and dialogs: "确定", "取消")
// in the language of the interface, from Qt's translations installed with Qt
// (Debian qt6-translations-l10n). Installed once; without the files Qt's English stays.
void InstallQtTranslations();
