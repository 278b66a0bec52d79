-- The main menu level: the menus, kept alive by the global handler.
local menu = require("ui.menu")

fader.fadeIn(1)
mainMenu = menu.start()
