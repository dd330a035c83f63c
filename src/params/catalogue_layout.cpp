/*
 * Holds three constant tables that tie fixed catalogue rows, by walk number, to the display-line
 * grid, the GPIO grid and the action buttons; the window reads them through the span accessors at
 * the end. Entries are filled by position, so values must follow the struct's field order: GPIO1
 * reads 257, 281, 273, 265 because channel and level come before hardware configuration. The walk
 * numbers are literals, so renumbering the catalogue means updating them here too.
 */
#include "params/catalogue_layout.h"

namespace qrm {
namespace {

// Display lines: the three texts of line n are walk rows 366 + 3(n - 1) to
// 368 + 3(n - 1); the alternative modes are rows 253 to 256.
constexpr DisplayLineBlock kDisplayLines[] = {
    {1, "Line 1: Display Format Argument String", 366, 253, 367, 368, "button_COPY_DISP_DEF_TEXT1",
     "button_COPY_DISP_ALT_TEXT1", "button_COPY_DISP_STARTUP_TEXT1"},
    {2, "Line 2: Display Format Argument String", 369, 254, 370, 371, "button_COPY_DISP_DEF_TEXT2",
     "button_COPY_DISP_ALT_TEXT2", "button_COPY_DISP_STARTUP_TEXT2"},
    {3, "Line 3: Display Format Argument String", 372, 255, 373, 374, "button_COPY_DISP_DEF_TEXT3",
     "button_COPY_DISP_ALT_TEXT3", "button_COPY_DISP_STARTUP_TEXT3"},
    {4, "Line 4: Display Format Argument String", 375, 256, 376, 377, "button_COPY_DISP_DEF_TEXT4",
     "button_COPY_DISP_ALT_TEXT4", "button_COPY_DISP_STARTUP_TEXT4"},
};

// GPIO pins: function rows 257 to 264, hardware configuration 265 to 272,
// level assignment 273 to 280, channel 281 to 288.
constexpr GpioGridLine kGpioLines[] = {
    {1, "GPIO1", 257, 281, 273, 265, "label_PAR_PBC_GPIO1_InputState"},
    {2, "GPIO2", 258, 282, 274, 266, "label_PAR_PBC_GPIO2_InputState"},
    {3, "GPIO3", 259, 283, 275, 267, "label_PAR_PBC_GPIO3_InputState"},
    {4, "GPIO4", 260, 284, 276, 268, "label_PAR_PBC_GPIO4_InputState"},
    {5, "GPIO5", 261, 285, 277, 269, "label_PAR_PBC_GPIO5_InputState"},
    {6, "GPIO6", 262, 286, 278, 270, "label_PAR_PBC_GPIO6_InputState"},
    {7, "GPIO7", 263, 287, 279, 271, "label_PAR_PBC_GPIO7_InputState"},
    {8, "GPIO8", 264, 288, 280, 272, "label_PAR_PBC_GPIO8_InputState"},
};

// Walk 359 lies inside the "VU" section (350 to 364); the other two rows lie before it.
constexpr RowActionButton kRowButtons[] = {
    {241, "button_PAR_ADS_SELFT_TRIGGER1", "Start (1)"},
    {247, "button_PAR_ADS_SELFT_TRIGGER2", "Start (1)"},
    {359, "button_PAR_SINK_FILTER_RESET", "Reset (1)"},
};

}  // namespace

// The span views a constexpr array with static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const DisplayLineBlock> display_layout() { return kDisplayLines; }
std::span<const GpioGridLine> gpio_layout() { return kGpioLines; }
std::span<const RowActionButton> row_action_buttons() { return kRowButtons; }

}  // namespace qrm
