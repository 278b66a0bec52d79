-- A race level's flow: the cars on their start markers, a countdown with the
-- controllers locked, then a lap race or a virus run (one player, or two on a
-- split screen), the finish, the results and the way back to the menu.
local flow = require("game.flow")
local cars = require("game.cars")
local save = require("game.save")
local results = require("game.results")
local RaceRules = require("game.race_rules")
local VirusRun = require("game.virus_run")
local Hud = require("ui.hud")
local Listener = require("game.listener")

local raceLevel = {}

-- How long the parts between the race's phases last, in seconds.
raceLevel.COUNTDOWN = 3
raceLevel.RESULTS_TIME = 4
raceLevel.FADE_TIME = 1
raceLevel.VIRUS_ROUNDS = 3
raceLevel.BOMB_TIME = 15
-- Once the first car is in, the others have this long to finish; a race
-- without players to wait for then ends over those that cannot.
raceLevel.FINISH_TIME_OUT = 30

local RaceHandler = class(Listener)

-- config: level, cars (names, the players' first), volumes (lap volumes in
-- driving order, the finish line last), secondPlayer (the car of the second
-- player on a split screen), menu (the level to go back to).
function RaceHandler:construct(config)
  self.config = config
  self.state = flow.restore()
  self.phase = "countdown"
  self.clock = 0
  self.raceTime = 0
  self.stats = gs.GameStatImporter.instance()
  self.hud = Hud("Hud")
  save.applyVolumes(self.state)
  self:chooseCars()
end

function RaceHandler:chooseCars()
  local config = self.config
  local names = {}
  local split = self.state.mode == flow.MODE_SPLIT
  for _, name in ipairs(config.cars) do
    if name ~= config.secondPlayer or split then
      names[#names + 1] = name
    end
  end
  if not split and config.secondPlayer then
    local spare = game.getVehicle(config.secondPlayer)
    if spare ~= nil then
      spare:hide(0)
    end
  end
  self.cars = cars.find(names)
  cars.placeOnStart(self.cars, config.startPrefix)
  if split then
    self:splitScreen()
  end
  if flow.autodrive() then
    cars.autodrive(self.cars)
  end
  if self.state.mode == flow.MODE_VIRUS then
    self.rules = VirusRun(self.cars, raceLevel.VIRUS_ROUNDS, raceLevel.BOMB_TIME)
  else
    local laps = self.state.laps
    if self.stats ~= nil then
      self.stats:setNLapsFromScript(laps)
    end
    self.rules = RaceRules(self.cars, laps, config.volumes)
  end
end

function RaceHandler:splitScreen()
  local players = cars.players(self.cars)
  local mode = game.getGameMode()
  if mode == nil or #players < 2 then
    return
  end
  mode:setCurrentMode(1)
  for screen = 0, 1 do
    local car = players[screen + 1]
    mode:assignPlayerToScreen(car.vehicle, screen)
    game.setVehicleInputDevice(car.vehicle, screen)
  end
end

function RaceHandler:start()
  game.lockVehiclesControllers()
  fader.fadeIn(1)
  self:listen()
end

function RaceHandler:tick(elapsed)
  if not self.ticked then
    -- The level's first race frame; scripts/bench-game times the start by it.
    self.ticked = true
    print("race start")
  end
  flow.autodriveTick(self.state, elapsed)
  self.clock = self.clock + elapsed
  if self.phase == "countdown" then
    self:countdown()
  elseif self.phase == "racing" then
    self.raceTime = self.raceTime + elapsed
    self:followPlaces()
    self:checkTimeOut()
  elseif self.phase == "results" and self.clock >= raceLevel.RESULTS_TIME then
    self.phase = "leaving"
    self.clock = 0
    fader.fadeOut()
  elseif self.phase == "leaving" and self.clock >= raceLevel.FADE_TIME then
    self.phase = "gone"
    self:leave()
  end
end

function RaceHandler:countdown()
  local left = raceLevel.COUNTDOWN - self.clock
  if left > 0 then
    self.hud:show("Countdown", "HUD_COUNTDOWN", tostring(math.ceil(left)))
    return
  end
  self.hud:show("Countdown", "HUD_GO")
  game_sound.fireEvent("play_race_start")
  game.unlockVehiclesControllers()
  self.phase = "racing"
  self.clock = 0
  if self.state.mode == flow.MODE_VIRUS then
    self:startVirusRound()
  end
end

-- Outside a network race the statistics push no places: they are asked.
function RaceHandler:followPlaces()
  if self.stats == nil or self.state.mode == flow.MODE_VIRUS then
    return
  end
  for _, car in ipairs(self.cars) do
    self.rules:setPlace(car.name, self.stats:getPlaceByDrivenDistance(car.vehicle))
  end
  for _, car in ipairs(cars.players(self.cars)) do
    local entry = self.rules:car(car.name)
    self.hud:show("Lap", "HUD_LAP", tostring(entry.lap), tostring(self.rules.laps))
    self.hud:show("Place", "HUD_PLACE", tostring(entry.place), tostring(#self.cars))
  end
end

function RaceHandler:checkTimeOut()
  if self.finishDeadline ~= nil and self.raceTime >= self.finishDeadline and self.rules:playersFinished() then
    print("race time out")
    self:endRace()
  end
end

function RaceHandler:carOf(vehicle)
  local name = cars.identify(self.cars, vehicle)
  return name and cars.byName(self.cars, name)
end

-- Laps and the finish, from the lap volumes.
function RaceHandler:enteredVolume(vehicle, volume)
  if self.phase ~= "racing" or self.state.mode == flow.MODE_VIRUS then
    return
  end
  local car = self:carOf(vehicle)
  if car == nil then
    return
  end
  local passed = self.rules:enterVolume(car.name, volume)
  if passed == nil then
    return
  end
  if self.stats ~= nil then
    self.stats:onLapChangedFromScript(car.vehicle)
  end
  if passed == "finish" then
    if self.stats ~= nil then
      self.stats:onVehicleFinished(car.vehicle, self.raceTime)
    end
    -- The statistics raise onVehicleFinished only while they run a race.
    self:finished(car, self.raceTime)
  end
end

function RaceHandler:onPlayerEnterVolume(vehicle, volume)
  self:enteredVolume(vehicle, volume)
end

function RaceHandler:onAiEnterVolume(volume, _, vehicle)
  self:enteredVolume(vehicle, volume)
end

function RaceHandler:onVehicleFinished(vehicle, time)
  local car = self:carOf(vehicle)
  if car ~= nil then
    self:finished(car, time)
  end
end

function RaceHandler:finished(car, time)
  if self.state.mode == flow.MODE_VIRUS or not self.rules:finish(car.name, time) then
    return
  end
  print(string.format("finish %s %.2f", car.name, time))
  if self.finishDeadline == nil then
    self.finishDeadline = self.raceTime + raceLevel.FINISH_TIME_OUT
  end
  if car.player then
    car.vehicle:playFinishRaceCutscene(3.0)
    self.hud:hide("WrongWay")
  end
  local over = #cars.players(self.cars) > 0 and self.rules:playersFinished() or self.rules:allFinished()
  if over then
    self:endRace()
  end
end

function RaceHandler:onVehiclePlaceChanged(vehicle, place)
  local car = self:carOf(vehicle)
  if car ~= nil then
    self.rules:setPlace(car.name, place)
  end
end

function RaceHandler:onVehicleWrongWay(vehicle)
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules.setWrongWay then
    self.rules:setWrongWay(car.name, true)
    if car.player then
      self.hud:show("WrongWay", "HUD_WRONG_WAY")
    end
  end
end

function RaceHandler:onVehicleRightWay(vehicle)
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules.setWrongWay then
    self.rules:setWrongWay(car.name, false)
    if car.player then
      self.hud:hide("WrongWay")
    end
  end
end

function RaceHandler:onVehicleFlipped(vehicle)
  vehicle:respawn(true)
end

function RaceHandler:onRespawnButtonPressed(vehicle)
  vehicle:respawn(true)
end

-- The virus run: the bomb starts on a car chosen by lot.
function RaceHandler:startVirusRound()
  local first = self.cars[math.random(#self.cars)]
  if first == nil or not self.rules:startRound(first.name) then
    return
  end
  print("virus round " .. self.rules.round)
  game.startVirusRunGame()
  first.vehicle:acquireBomb()
end

function RaceHandler:onPlayerAcquiredBomb(vehicle)
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules.acquired then
    self.rules:acquired(car.name)
  end
end

function RaceHandler:onPlayerReleasedBomb(vehicle)
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules.released then
    self.rules:released(car.name)
  end
end

function RaceHandler:onPlayerBombTimeUpdate(vehicle, seconds)
  if not self.rules.bombTimeUpdate then
    return
  end
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules:bombTimeUpdate(car.name, seconds, "held") then
    car.vehicle:detonateBomb()
  end
end

function RaceHandler:onCarExplosion(vehicle)
  local car = self:carOf(vehicle)
  if car ~= nil and self.rules.exploded and self.rules:exploded(car.name) then
    print("virus explosion " .. car.name)
    game.finishVirusRunGame()
    self.exploded = car
  end
end

function RaceHandler:onCarExplosionFinished()
  local car = self.exploded
  if car == nil then
    return
  end
  self.exploded = nil
  car.vehicle:setVehicleLife(car.vehicle:getVehicleMaxLife())
  car.vehicle:respawn(true)
  if self.rules:isOver() then
    self:endRace()
  else
    game.readyToRestartVirusRun()
    self:startVirusRound()
  end
end

function RaceHandler:endRace()
  if self.phase ~= "racing" then
    return
  end
  self.phase = "results"
  self.clock = 0
  local list = self.rules:results()
  local mode = self.state.mode == flow.MODE_VIRUS and "virus" or "race"
  self.state.results = { mode = mode, lines = results.lines(list, mode) }
  if mode == "race" then
    results.keepBest(self.state, self.config.level, list)
  end
  results.unlock(results.earned(list, mode))
  for i, line in ipairs(self.state.results.lines) do
    self.hud:show("Result" .. i, "HUD_RESULT_LINE", line)
  end
  local winner = list[1] and cars.byName(self.cars, list[1].name)
  if winner ~= nil and winner.player then
    winner.vehicle:playWinnerCutscene(3.0)
  end
  save.store(self.state)
  print("race over")
end

function RaceHandler:leave()
  self:stop()
  self.hud:close()
  flow.goTo(self.state, self.config.menu or "menu")
end

raceLevel.RaceHandler = RaceHandler

-- Starts the level's flow; the handler stays alive through the global the
-- level script keeps.
function raceLevel.start(config)
  local handler = RaceHandler(config)
  handler:start()
  return handler
end

return raceLevel
