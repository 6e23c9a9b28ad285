#pragma once

namespace cabinet::bench {

// Prints `BENCH step NAME MS` (wall-clock milliseconds) as the shell passes
// each step of its start: main entered, GTK's display open, the game's server
// listening, the web view realized, each web process asked for, the page
// committed. Watches from outside the shell's code: signal emission hooks and
// the process's own listen().
void watchStartupSteps();
// Prints one step now.
void printStep(const char* name);

}  // namespace cabinet::bench
