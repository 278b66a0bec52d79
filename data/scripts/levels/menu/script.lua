-- The main menu level: the menus, kept alive by the global handler. The
-- menu runs, so the loading screen gives the main loop the screen back.
local menu = require("ui.menu")
local loadingScreen = require("game.loading_screen")

loadingScreen.hide()
fader.fadeIn(1)
mainMenu = menu.start()
