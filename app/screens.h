// The main menu and the nine parameter screens: their tables, and the loop that
// runs the screen the user picks.
#pragma once

#include <cstdint>

#include "widgets/form.h"
#include "widgets/menu.h"

// The main menu: a title, the nine screens and "Save and Exit to DOS" (value 99).
// Writable, since menu_select links its lines on every call.
constexpr int16_t MAIN_MENU_COUNT = 14;
constexpr int16_t MENU_SAVE_AND_EXIT = 99;
extern MenuItem main_menu_items[MAIN_MENU_COUNT];

// The nine parameter screens: label elements first, then the fields bound to slots
// of the parameter table. Writable, since form_edit links them.
extern FormElement form_plane_roll[28];
extern FormElement form_pitch[23];
extern FormElement form_yaw[26];
extern FormElement form_drag[24];
extern FormElement form_lift[15];
extern FormElement form_g_force[26];
extern FormElement form_red_out[16];
extern FormElement form_gear[27];
extern FormElement form_steering[25];

// Runs the main menu and the screens picked from it until the user leaves with Esc
// or "Save and Exit to DOS".
void main_menu();

// Runs one parameter screen. Returns 1 when the user left it with F1, 0 with Esc.
int edit_screen(FormElement* form, int16_t count);
