#pragma once

// What a screen reader sees of the icon tab control (over AT-SPI on Linux): a page-tab
// list whose first children are its tabs, one page tab each (named by the tab's text,
// selected while its page is shown, chosen by the press action), followed by the page
// widgets. The control paints its tabs itself, so Qt knows nothing of them on its own.
//
// The factory is installed once, by the first tab control made.
void InstallCoolTabAccessible();
