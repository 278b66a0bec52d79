-- The main menu: race, virus run, two players, options and quit, from the
-- menu scene's widget prototypes. Its buttons report their clicks through
-- the game event hub; the options set the three volumes and the shadows.
local flow = require("game.flow")
local save = require("game.save")
local Listener = require("game.listener")

local menu = {}

menu.FADE_TIME = 1
menu.VOLUME_STEP = 0.25
-- The race level every entry of the menu starts.
menu.RACE_LEVEL = "demo"

local MainMenu = class(Listener)

function MainMenu:construct()
  self.state = flow.restore()
  self.leaving = nil
  self.clock = 0
  local factory = widget.gui.WidgetFactory.instance()
  self.root = factory and factory:Create("MainMenu")
  self.options = factory and factory:Create("OptionsMenu")
  if self.options ~= nil then
    self.options:setVisible(false)
  end
  self:showOnline()
  self:showResults()
  save.applyVolumes(self.state)
end

-- The first menu of a run reads the save: its end arrives as an event.
function MainMenu:readSettings()
  if not self.state.settingsLoaded and not save.load() then
    self:settingsRead(false)
  end
end

function MainMenu:child(name)
  local found = self.root and self.root:getChildByName(name)
  if found == nil and self.options ~= nil then
    found = self.options:getChildByName(name)
  end
  return found
end

-- Online play needs a lobby back end; none ships, so the entry is hidden
-- unless one is active.
function MainMenu:showOnline()
  local online = self:child("Online")
  if online == nil then
    return
  end
  local lobbies = net.lobby.LobbyMng.instance()
  online:setVisible(lobbies ~= nil and lobbies:activeLobby() ~= nil)
end

function MainMenu:showResults()
  local last = self.state.results
  if last == nil then
    return
  end
  for i, line in ipairs(last.lines) do
    print("result " .. line)
    local field = self:child("Result" .. i)
    if field ~= nil then
      widget.gui.setTextWithParams(field, "MENU_RESULT_LINE", line, nil, nil, nil, nil, nil, nil, nil, nil, nil)
    end
  end
  self.cameBack = true
  self.state.results = nil
  flow.store(self.state)
end

function MainMenu:settingsRead(succeeded)
  if succeeded and save.loaded(self.state, true) then
    save.applyVolumes(self.state)
  end
  self.state.settingsLoaded = true
  flow.store(self.state)
end

function MainMenu:onDataLoadingFinished(succeeded)
  self:settingsRead(succeeded)
end

function MainMenu:onDataSavingFinished(succeeded)
  if not succeeded then
    logMessage(vel.MSG_WARNING, "the settings were not saved")
  end
end

-- The last part of a widget's path ("MainMenu\Race" gives "Race").
local function entryOf(path)
  return path and string.match(path, "([^\\/]+)$")
end

-- The entries in the order Down walks them (each in its navigation widget,
-- the entry's name and "Keys").
menu.ENTRIES = { "Race", "VirusRun", "TwoPlayers", "Options", "Quit", "Online" }

local function indexOf(list, value)
  for i, item in ipairs(list) do
    if item == value then
      return i
    end
  end
  return nil
end

function MainMenu:shown(name)
  local entry = self:child(name)
  return entry ~= nil and entry:isVisible()
end

-- The keys' connections name fixed neighbours, so focus sent to a hidden
-- entry goes on the same way to the next one shown, or back where it came
-- from when none is.
function MainMenu:skipHidden(sender, receiver)
  local to = entryOf(receiver)
  local from = indexOf(menu.ENTRIES, (string.gsub(entryOf(sender) or "", "Keys$", "")))
  local at = indexOf(menu.ENTRIES, to)
  if from == nil or at == nil or self:shown(to) then
    return
  end
  local step = at > from and 1 or -1
  local next = at + step
  while menu.ENTRIES[next] ~= nil and not self:shown(menu.ENTRIES[next]) do
    next = next + step
  end
  local entry = self:child(menu.ENTRIES[next] or menu.ENTRIES[from])
  if entry ~= nil then
    entry:onFocusIn()
  end
end

function MainMenu:onWidgetEvent(id, sender, receiver)
  if id == widget.gui.wstFocusIn and receiver ~= nil and receiver ~= "" then
    self:skipHidden(sender, receiver)
    return
  end
  if id ~= widget.gui.wstClicked or self.leaving ~= nil then
    return
  end
  local entry = entryOf(sender)
  local action = self.actions[entry]
  if action ~= nil then
    action(self)
  end
end

function MainMenu:play(mode, players)
  self.state.mode = mode
  self.state.players = players
  self.state.level = menu.RACE_LEVEL
  self:leave(menu.RACE_LEVEL)
end

function MainMenu:leave(level)
  self.leaving = level
  self.clock = 0
  fader.fadeOut()
end

function MainMenu:stepVolume(key)
  local volume = self.state.volumes[key] + menu.VOLUME_STEP
  if volume > 1.0001 then
    volume = 0
  end
  self.state.volumes[key] = volume
  save.applyVolumes(self.state)
  save.store(self.state)
  flow.store(self.state)
end

function MainMenu:stepShadows()
  local shadows = (game.getSetting("ShadowsQuality") + 1) % 3
  game.updateGraphicSettings(game.getSetting("Resolution"), shadows, game.getSetting("TexturesQuality"),
    game.getSetting("PostprocessQuality"), game.getSetting("WaterQuality"), game.getSetting("Aspect"),
    game.getSetting("AntialiasingQuality"), game.getSetting("VsyncQuality"))
end

function MainMenu:showOptions(visible)
  if self.options ~= nil then
    self.options:setVisible(visible)
  end
  if self.root ~= nil then
    self.root:setVisible(not visible)
  end
end

MainMenu.actions = {
  Race = function(self) self:play(flow.MODE_RACE, 1) end,
  VirusRun = function(self) self:play(flow.MODE_VIRUS, 1) end,
  TwoPlayers = function(self) self:play(flow.MODE_SPLIT, 2) end,
  Options = function(self) self:showOptions(true) end,
  Back = function(self) self:showOptions(false) end,
  SfxVolume = function(self) self:stepVolume("sfx") end,
  MusicVolume = function(self) self:stepVolume("music") end,
  EngineVolume = function(self) self:stepVolume("engine") end,
  Shadows = function(self) self:stepShadows() end,
  Quit = function() gprj.AppBase:setShutdown() end,
}

function MainMenu:tick(elapsed)
  flow.autodriveTick(self.state, elapsed)
  self.clock = self.clock + elapsed
  if self.leaving ~= nil and self.clock >= menu.FADE_TIME then
    local level = self.leaving
    self.leaving = nil
    self:stop()
    flow.goTo(self.state, level)
  elseif self.cameBack and flow.autodrive() and self.clock >= menu.FADE_TIME then
    -- A headless run ends at the menu it came back to.
    self.cameBack = false
    print("menu reached after the race")
    gprj.AppBase:setShutdown()
  end
end

menu.MainMenu = MainMenu

function menu.start()
  local mainMenu = MainMenu()
  mainMenu:listen()
  mainMenu:readSettings()
  return mainMenu
end

return menu
