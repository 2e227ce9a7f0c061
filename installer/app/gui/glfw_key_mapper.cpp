/*
 * Translates key codes both ways through one table keyed by the program's code. The table is built
 * once, before main, and only read afterwards; irregular codes are listed one by one and the
 * regular runs are filled in by loops. A key missing from the table gives an empty result in
 * either direction.
 */
#include "installer/app/gui/glfw_key_mapper.h"

#include <GLFW/glfw3.h>

#include <map>

namespace ovra::zenkard {
namespace {

std::map<uint8_t, int32_t> MakeKeyTable() {
    std::map<uint8_t, int32_t> table = {
        {1, GLFW_KEY_BACKSPACE},
        {2, GLFW_KEY_TAB},
        {4, GLFW_KEY_ENTER},
        {8, GLFW_KEY_PAUSE},
        {9, GLFW_KEY_CAPS_LOCK},
        {17, GLFW_KEY_ESCAPE},
        {22, GLFW_KEY_SPACE},
        {27, GLFW_KEY_LEFT},
        {28, GLFW_KEY_UP},
        {29, GLFW_KEY_RIGHT},
        {30, GLFW_KEY_DOWN},
        {32, GLFW_KEY_PRINT_SCREEN},
        {74, GLFW_KEY_LEFT_SUPER},
        {75, GLFW_KEY_RIGHT_SUPER},
        {88, GLFW_KEY_KP_MULTIPLY},
        {89, GLFW_KEY_KP_ADD},
        {91, GLFW_KEY_KP_SUBTRACT},
        {92, GLFW_KEY_KP_DECIMAL},
        {93, GLFW_KEY_KP_DIVIDE},
        {94, GLFW_KEY_LEFT},
        {95, GLFW_KEY_UP},
        {96, GLFW_KEY_RIGHT},
        {97, GLFW_KEY_DOWN},
        {98, GLFW_KEY_HOME},
        {99, GLFW_KEY_END},
        {100, GLFW_KEY_PAGE_UP},
        {101, GLFW_KEY_PAGE_DOWN},
        {102, GLFW_KEY_KP_ENTER},
        {103, GLFW_KEY_INSERT},
        {104, GLFW_KEY_DELETE},
        {129, GLFW_KEY_NUM_LOCK},
        {130, GLFW_KEY_SCROLL_LOCK},
        {131, GLFW_KEY_KP_EQUAL},
        {137, GLFW_KEY_LEFT_SHIFT},
        {138, GLFW_KEY_RIGHT_SHIFT},
        {139, GLFW_KEY_LEFT_CONTROL},
        {140, GLFW_KEY_RIGHT_CONTROL},
        {141, GLFW_KEY_LEFT_ALT},
        {142, GLFW_KEY_RIGHT_ALT},
        {161, GLFW_KEY_SEMICOLON},
        {162, GLFW_KEY_EQUAL},
        {163, GLFW_KEY_COMMA},
        {164, GLFW_KEY_MINUS},
        {165, GLFW_KEY_PERIOD},
        {166, GLFW_KEY_SLASH},
        {167, GLFW_KEY_GRAVE_ACCENT},
        {168, GLFW_KEY_LEFT_BRACKET},
        {169, GLFW_KEY_BACKSLASH},
        {170, GLFW_KEY_RIGHT_BRACKET},
        {171, GLFW_KEY_APOSTROPHE},
    };
    // Digits take codes 38 to 47 and keypad digits 78 to 87; this relies on GLFW numbering both
    // runs without gaps.
    for (int i = 0; i < 10; ++i) {
        table[static_cast<uint8_t>(38 + i)] = GLFW_KEY_0 + i;
        table[static_cast<uint8_t>(78 + i)] = GLFW_KEY_KP_0 + i;
    }
    // Letters fill 48 to 73 and F1 to F24 fill 105 to 128, between the listed codes. Assignment
    // through [] would silently replace a listed entry, so new codes must stay out of these runs.
    for (int i = 0; i < 26; ++i) table[static_cast<uint8_t>(48 + i)] = GLFW_KEY_A + i;
    for (int i = 0; i < 24; ++i) table[static_cast<uint8_t>(105 + i)] = GLFW_KEY_F1 + i;
    return table;
}

const std::map<uint8_t, int32_t> kKeyTable = MakeKeyTable();

}  // namespace

std::optional<uint8_t> GLFWKeyMapper::FromNative(int32_t nativeKey) const {
    // The map is keyed the other way round, hence the scan. It goes in ascending order, so
    // GLFW_KEY_LEFT gives 27 and not 94; code 94 translated to GLFW and back therefore becomes 27.
    for (const auto& [key, glfwKey] : kKeyTable) {
        if (glfwKey == nativeKey) return key;
    }
    return std::nullopt;
}

std::optional<int32_t> GLFWKeyMapper::ToNative(uint8_t key) const {
    const auto found = kKeyTable.find(key);
    // Gaps in the numbering, such as 3, end here.
    if (found == kKeyTable.end()) return std::nullopt;
    return found->second;
}

}  // namespace ovra::zenkard
