/*
 * Copies each linked-in PNG, still encoded, into a vector the caller owns.
 */
#include "installer/ui/embedded_pictures.h"

extern "C" {
// Each picture is bounded by two symbols, the end one lying just past the last byte, so the size
// needs no constant.
extern const uint8_t ovra_picture_logo[];
extern const uint8_t ovra_picture_logo_end[];
extern const uint8_t ovra_picture_spaceman[];
extern const uint8_t ovra_picture_spaceman_end[];
}

namespace ovra::zenkard {

std::vector<uint8_t> ProductLogoPng() {
    return std::vector<uint8_t>(ovra_picture_logo, ovra_picture_logo_end);
}

std::vector<uint8_t> SpacemanPng() {
    return std::vector<uint8_t>(ovra_picture_spaceman, ovra_picture_spaceman_end);
}

}  // namespace ovra::zenkard
