// The options that take one of a list of names (method, gray, palette, background, format,
// fit, gravity, filter, device, match, pixel form, and the palette presets of the colours),
// each list numbered from 0 without gaps as the C API's numbers are: the one place that lists
// them, for the C API's chooser and the options' checks.
#pragma once

#include <cstddef>

namespace tbd {

struct SChoice {
    const char* name;         // "linear"
    const char* aliases;      // other names it is chosen by, space-separated: "color"
    const char* description;  // a line for lists
};

struct SChoiceList {
    const char* option;  // "gray"
    size_t (*count)();
    SChoice (*at)(size_t value);
};

// The list of the option of that name, or null.
const SChoiceList* FindChoices(const char* option);
// A value's number by its name or an alias, in any case; -1 for none.
int ChoiceFromName(const SChoiceList& list, const char* name);
// Whether a number is one of the list's.
bool IsChoice(const SChoiceList& list, int value);

// The lists themselves.
const SChoiceList& MethodChoices();
const SChoiceList& GrayChoices();
const SChoiceList& PaletteChoices();
const SChoiceList& BackgroundChoices();
const SChoiceList& FormatChoices();
const SChoiceList& FitChoices();
const SChoiceList& GravityChoices();
const SChoiceList& FilterChoices();
const SChoiceList& DeviceChoices();
const SChoiceList& MatchChoices();
const SChoiceList& GamutChoices();
const SChoiceList& PixelFormChoices();
const SChoiceList& SetBitsChoices();

}  // namespace tbd
