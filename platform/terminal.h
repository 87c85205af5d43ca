// The terminal back end: the virtual PC presented on a real terminal. Its display
// memory is drawn whenever the program waits for a key, and its keyboard is fed from
// the terminal. Output the program writes while the screen is in use is held back
// (the bell excepted) and written once the terminal is given back.
#pragma once

// The wait in milliseconds for the rest of a begun key sequence, from the ESCDELAY
// setting: 25 where it is unset or not a number, else the number within 1 to 1000.
int escape_wait_ms(const char* setting);

// True when standard input and standard output are both terminals.
bool terminal_attached();

// Takes the terminal for the full screen: reads its description, switches it to
// raw input on the alternate screen and catches the signals that end, suspend or
// resize; powers the virtual PC on as a colour PC (a monochrome one on a terminal
// without colours or with NO_COLOR set) with a shadow buffer, whose screen it shows
// and whose keyboard it feeds. Every way out through pc_exit gives the terminal back.
// Returns false, after a message on standard error, where the terminal cannot be used.
bool terminal_start();

// Gives the terminal back as it was (modes, cursor, alternate screen) and writes the
// messages held while the screen was shown. Does nothing when the terminal is not held.
void terminal_leave();
