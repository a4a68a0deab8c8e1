#pragma once

// Icon group of the executable; also the window-class icon.
#define IDI_APP_ICON 101
