// The command-line option parser and the number readers.
#include "app/editor/options.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies `text` into `buffer`, cutting it to the buffer, always terminated.
void copy_text(std::span<char> buffer, const char* text) {
    if (buffer.empty()) return;
    const std::size_t length = std::min(std::strlen(text), buffer.size() - 1);
    std::memcpy(buffer.data(), text, length);
    buffer[length] = '\0';
}

template <typename T>
T* target_of(const OptionTarget* target) {
    if (target == nullptr) return nullptr;
    const auto* place = std::get_if<T*>(target);
    return place != nullptr ? *place : nullptr;
}

const std::span<char>* text_target(const OptionTarget* target) {
    return target != nullptr ? std::get_if<std::span<char>>(target) : nullptr;
}

// Carries out the option letter at `letter` (inside list[index]) with the type of its
// pair. Returns true when the rest of the argument is to be examined too.
bool apply_option(char type, const char* letter, const OptionTarget* target, int& count, char** list, int index) {
    const char* rest = letter + 1;
    switch (type) {
    case 'c':
        if (char* c = target_of<char>(target)) *c = *rest;
        return false;
    case '#':
    case '%':
        if (int16_t* flag = target_of<int16_t>(target)) *flag = type == '%' ? 1 : 0;
        return true;
    case 'd':
        if (int16_t* number = target_of<int16_t>(target)) {
            *number = static_cast<int16_t>(static_cast<uint16_t>(read_number(rest)));
        }
        return false;
    case 'l':
        if (int32_t* number = target_of<int32_t>(target)) *number = read_number(rest);
        return false;
    case 'f':
        if (double* number = target_of<double>(target)) *number = std::strtod(rest, nullptr);
        return false;
    case 's':
        if (const std::span<char>* buffer = text_target(target)) {
            copy_text(*buffer, index + 1 < count ? list[index + 1] : "");
        }
        if (index + 1 < count) remove_arg(count, list, index + 1);
        return false;
    default:
        return true;
    }
}

// Examines the letters of the option argument list[index] in turn.
void examine_option(std::string_view spec, int& count, char** list, int index,
                    std::initializer_list<OptionTarget> targets) {
    for (const char* letter = list[index] + 1; *letter != '\0'; ++letter) {
        for (std::size_t pair = 0; pair + 1 < spec.size(); pair += 2) {
            if (spec[pair + 1] != *letter) continue;
            const std::size_t place = pair / 2;
            const OptionTarget* target = place < targets.size() ? targets.begin() + place : nullptr;
            if (!apply_option(spec[pair], letter, target, count, list, index)) return;
            break;
        }
    }
}

// The value of the digits of `base` at the start of `text` (after what the standard
// unsigned conversion passes over), modulo 2 to the power 32.
int32_t read_in_base(const char* text, int base) {
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(text, nullptr, base)));
}

}  // namespace

void parse_options(std::string_view spec, int& count, char** list, std::initializer_list<OptionTarget> targets) {
    if (count < 1) return;
    int index = 1;
    while (index < count) {
        if (list[index][0] != '-') {
            ++index;
            continue;
        }
        examine_option(spec, count, list, index, targets);
        remove_arg(count, list, index);
    }
}

void remove_arg(int& count, char** list, int index) {
    if (index < 0 || index >= count) return;
    for (int i = index; i + 1 < count; ++i) list[i] = list[i + 1];
    --count;
    list[count] = nullptr;
}

int32_t read_number(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return read_in_base(text + 2, 16);
    if (text[0] == '0') return read_in_base(text + 1, 8);
    return read_decimal(text);
}
