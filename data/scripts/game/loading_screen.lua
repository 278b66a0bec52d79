-- The loading screen between levels. It shows from the game's start; the
-- flow shows it again once a map is asked for, so that its own thread draws
-- while the main thread unloads and loads, and each level's script hides it
-- once the level runs, so that the main loop draws the level again.
local loadingScreen = {}

local function setVisible(visible)
  local screen = game.LoadingScreen.instance()
  if screen ~= nil then
    screen:setVisible(visible)
  end
end

function loadingScreen.show()
  setVisible(true)
end

function loadingScreen.hide()
  setVisible(false)
end

return loadingScreen
