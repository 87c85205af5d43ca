// The main menu and the nine parameter screens: the writable copies of their tables
// and the menu loop.
#include "app/editor/screens.h"

#include <array>
#include <cstddef>

#include "app/format/catalogue.h"

std::array<MenuItem, MAIN_MENU_COUNT> main_menu_items = screen_layout::main_menu;

// Each length is part of the array's type, so it has to change together with the layout table
// copied here and the extern declaration in the header.
std::array<FormElement, 28> form_plane_roll = screen_layout::plane_roll;
std::array<FormElement, 23> form_pitch = screen_layout::pitch;
std::array<FormElement, 26> form_yaw = screen_layout::yaw;
std::array<FormElement, 24> form_drag = screen_layout::drag;
std::array<FormElement, 15> form_lift = screen_layout::lift;
std::array<FormElement, 26> form_g_force = screen_layout::g_force;
std::array<FormElement, 16> form_red_out = screen_layout::red_out;
std::array<FormElement, 27> form_gear = screen_layout::gear;
std::array<FormElement, 25> form_steering = screen_layout::steering;

namespace {

// A view that owns nothing: `form` points into one of the arrays above, so links made through it
// persist in that array.
struct ParameterScreen {
    FormElement* form;
    int16_t count;
};

// N is deduced from the array, which keeps the count in step with the table.
template <std::size_t N>
ParameterScreen screen_for(std::array<FormElement, N>& form) {
    return {form.data(), static_cast<int16_t>(N)};
}

// The screens in the order of the menu values 1 to 9.
// clang-format off
const std::array<ParameterScreen, PARAMETER_SCREENS> parameter_screens = {
    screen_for(form_plane_roll), screen_for(form_pitch),   screen_for(form_yaw),
    screen_for(form_drag),       screen_for(form_lift),    screen_for(form_g_force),
    screen_for(form_red_out),    screen_for(form_gear),    screen_for(form_steering),
};
// clang-format on

}  // namespace

// `screen` must be 1 to 9, as the index is not checked.
void edit_screen_number(int screen, const FormExtras& extras) {
    const ParameterScreen& s = parameter_screens[static_cast<std::size_t>(screen - 1)];
    form_edit_with(s.count, s.form, extras);
}

const FormElement* field_of_line(int line) {
    const ParameterScreen& s = parameter_screens[static_cast<std::size_t>(parameter_of_line(line).screen - 1)];
    for (int16_t i = 0; i < s.count; ++i) {
        // Compares addresses, not text: a field belongs to the line whose slot it points at.
        if (s.form[i].value == param_table[line - 1]) return &s.form[i];
    }
    return nullptr;
}

int line_of_field(const FormElement& field) {
    return static_cast<int>((static_cast<const char*>(field.value) - param_table[0]) / PARAM_SLOT_BYTES) + 1;
}

int edit_screen(FormElement* form, int16_t count) { return form_edit(count, form) != 0 ? 1 : 0; }

void main_menu() {
    for (;;) {
        const int16_t choice = menu_select(main_menu_items.data(), MAIN_MENU_COUNT, MENU_NORMAL, MENU_HIGHLIGHT);
        // Any choice outside 1 to 9 ends the loop; 3 runs parameter_screens[2], the yaw form.
        if (choice < 1 || choice > static_cast<int16_t>(parameter_screens.size())) return;
        const ParameterScreen& screen = parameter_screens[static_cast<std::size_t>(choice - 1)];
        // The result is dropped, so F1 and Esc both lead back to the menu.
        edit_screen(screen.form, screen.count);
    }
}
