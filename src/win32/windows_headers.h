#pragma once
// <windows.h> as the Win32 window includes it: the wide functions are called
// by their W names (texts are converted at the controls, see controls.h), and
// nothing of the header leaks min/max macros.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
