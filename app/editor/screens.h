// The main menu and the nine parameter screens: their writable tables, and the loop
// that runs the screen the user picks.
#pragma once

#include <array>
#include <cstdint>

#include "app/format/screen_layout.h"

// The main menu, a copy of screen_layout::main_menu. Writable, since menu_select
// links its lines on every call.
extern std::array<MenuItem, MAIN_MENU_COUNT> main_menu_items;

// The nine parameter screens, copies of those in screen_layout. Writable, since
// form_edit links them.
extern std::array<FormElement, 28> form_plane_roll;
extern std::array<FormElement, 23> form_pitch;
extern std::array<FormElement, 26> form_yaw;
extern std::array<FormElement, 24> form_drag;
extern std::array<FormElement, 15> form_lift;
extern std::array<FormElement, 26> form_g_force;
extern std::array<FormElement, 16> form_red_out;
extern std::array<FormElement, 27> form_gear;
extern std::array<FormElement, 25> form_steering;

// Runs the main menu and the screens picked from it until the user leaves with Esc
// or "Save and Exit to DOS".
void main_menu();

// Runs one parameter screen. Returns 1 when the user left it with F1, 0 with Esc.
int edit_screen(FormElement* form, int16_t count);

// The attribute indices of the main menu: its box and lines, and its bar.
constexpr uint8_t MENU_NORMAL = 7;
constexpr uint8_t MENU_HIGHLIGHT = 8;

// Runs parameter screen `screen` (1 to 9, as the menu numbers them) with `extras`.
void edit_screen_number(int screen, const FormExtras& extras);
// The field that edits line `line` (1 to 58).
const FormElement* field_of_line(int line);
// The line (1 to 58) that a parameter screen's field edits.
int line_of_field(const FormElement& field);
