-- The harbour demo level: it marks that it ran, and, as the level runs, the
-- loading screen gives the main loop the screen back.
require("game.loading_screen").hide()
_G.harbourScriptRan = true
