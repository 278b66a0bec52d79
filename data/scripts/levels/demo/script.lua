-- The demo race: six cars on a short closed track, three lap volumes with the
-- finish line last, and a second player's car for the split screen. The
-- level runs, so the loading screen gives the main loop the screen back.
local raceLevel = require("game.race_level")
local loadingScreen = require("game.loading_screen")

loadingScreen.hide()
race = raceLevel.start({
  level = "demo",
  cars = { "player", "player2", "ai_1", "ai_2", "ai_3", "ai_4", "ai_5" },
  secondPlayer = "player2",
  volumes = { "lap_1", "lap_2", "finish" },
  startPrefix = "start_",
  menu = "menu",
})
