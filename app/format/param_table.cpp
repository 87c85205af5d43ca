/*
 * Holds the storage of the slots, all empty strings at program start.
 */
#include "app/format/param_table.h"

char param_table[PARAM_LINES][PARAM_SLOT_BYTES];
