// The names resources/resource_ids.h gives the module's dialog templates and their controls, for
// the console's `ids`. The templates reuse control ids (1004 is IDC_SPECIAL_EFFECT_NONE in one
// dialog and IDC_GAMMA_1_0 in another), so a control's name is looked up with its dialog's.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace sim {

struct ResourceName {
    int dialog; // the template a control belongs to; 0: any dialog (IDOK, IDC_STATIC)
    int id;
    std::string_view name;
};

// The name of dialog template `id` ("IDD_EXPOSURE"); empty for none.
std::string_view DialogName(int id);
// The name of control `id` of dialog template `dialog` (none: a message box); empty for none.
std::string_view ControlName(std::optional<int> dialog, int id);

// Every dialog's and control's name, for the test that keeps them in step with the header.
std::span<const ResourceName> DialogNames();
std::span<const ResourceName> ControlNames();

} // namespace sim
