#pragma once
// Menu entries that show their images. The toolkit's own setting, off by default, hides the
// image of every menu entry; the program's menus carry images of their own (a missile's damage
// type, a skill's level) that tell what an entry is.

namespace altrix::gui {

// Tells the toolkit to show the images of menu entries, for every menu of this process (the
// setting is the program's own, above the desktop's). Made once the toolkit runs, before any
// menu is. True when the toolkit took it (nothing to do where menus always show them).
bool showMenuImages();

}  // namespace altrix::gui
