// The X11 class of a GLFW window, made from its title so that task bars group and name the
// installer's window by it.
#pragma once

#include <string>

struct GLFWwindow;

namespace ovra::zenkard {

// The title without its blanks (byte 0x20) as both resource name and class. Does nothing
// without an X11 display.
void SetX11ClassHint(GLFWwindow* window, const std::string& title);

// The title with every blank removed; other bytes, UTF-8 included, stay in order.
std::string ClassHintFromTitle(const std::string& title);

}  // namespace ovra::zenkard
