#pragma once

// The program: initialise, create the main form, run until it closes.
// Errors that escape are shown in the error box; the result is always 0.
int WinMain();
