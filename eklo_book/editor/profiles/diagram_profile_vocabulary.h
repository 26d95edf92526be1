#pragma once
// The paragraph styling's view of a diagram profile, answered by the profile's own recogniser.
// Installed once at start-up (the book editor calls it), so the styling and the text tools agree
// on what a caption is.
namespace eklo::book::editor::diagram_profiles {

void install_profile_vocabulary();

} // namespace eklo::book::editor::diagram_profiles
