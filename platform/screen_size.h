// The size of the text screen that the program lays out and the terminal shows: the
// PC's 80-column text modes, 25 rows of 80 cells.
#pragma once

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_CELLS = SCREEN_ROWS * SCREEN_COLUMNS;
