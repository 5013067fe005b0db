// Builds and runs the real main window in-process, for the GUI tests and the benchmarks.
#pragma once

class MainFrame;

// Builds the main window as the application does; the About screen it shows is
// ended by a key press, as a person would.
MainFrame* MakeMainFrame();

// Lets the toolkit handle pending events for a while.
void Pump(int milliseconds = 50);
