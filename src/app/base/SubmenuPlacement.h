#pragma once

class QMenu;

// A menu three levels deep opens to the right of its parent by default, even when its parent
// opened to the left of the first menu (a tray menu in a screen's right corner): it then covers
// that first menu. A submenu given here that would cover a menu it comes from opens on the left
// of its parent instead, where the screen has room for it.
namespace SubmenuPlacement {

void keepClear(QMenu* submenu);

}  // namespace SubmenuPlacement
