// The editor's run from its command line to its exit status.
#pragma once

// Runs the editor on the screen and keyboard of the platform: reads the command
// line, shows the frame and the about page, obtains and completes the file name,
// edits the file and writes the result line. Returns the exit status.
int kestrova_run(int argc, char** argv);
