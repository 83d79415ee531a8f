#pragma once

namespace qz {

// Registers the list, pager, tab, chart and raw image widgets for scene
// templates, with the properties docs/ui-templates.md lists. Objects named
// by a property ("pagePoint", "baseObject") are paths below the object,
// found when it wakes.
void RegisterUIWidgetTypes();

}  // namespace qz
