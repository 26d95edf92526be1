#pragma once
// The stand-alone program's menu bar over the editor window's file and settings commands.
namespace eklo::problems::input {
class VedavAdaredidWindow;
}

void add_problem_editor_menus(eklo::problems::input::VedavAdaredidWindow &window);
