-- The rules of a lap race, apart from the engine: cars by name, laps from the
-- lap volumes passed in order, places and wrong way as the race statistics
-- report them, and the results once every driver has finished.
local ranking = require("game.ranking")

local RaceRules = class()

-- cars: list of { name =, player = bool }; laps: laps to drive; volumes: the
-- lap volumes' names in driving order, the last one being the finish line.
function RaceRules:construct(cars, laps, volumes)
  self.laps = math.max(1, math.floor(laps or 1))
  self.volumes = volumes or {}
  self.cars = {}
  self.order = {}
  self.finishOrder = {}
  for i, car in ipairs(cars) do
    local entry = {
      name = car.name,
      player = car.player and true or false,
      start = i,
      lap = 1,
      nextVolume = 1,
      place = i,
      wrongWay = false,
      finished = false,
      time = nil,
    }
    self.cars[car.name] = entry
    self.order[#self.order + 1] = entry
  end
end

function RaceRules:car(name)
  return self.cars[name]
end

-- A car entered a volume. Answers "lap" when it crossed the finish line with
-- every lap volume behind it, "finish" when that was its last lap, else nil.
function RaceRules:enterVolume(name, volume)
  local car = self.cars[name]
  if car == nil or car.finished or #self.volumes == 0 then
    return nil
  end
  -- The game names volumes in any letter case, as its volume checker does.
  local expected = self.volumes[car.nextVolume]
  if volume == nil or string.lower(volume) ~= string.lower(expected) then
    return nil
  end
  if car.nextVolume < #self.volumes then
    car.nextVolume = car.nextVolume + 1
    return nil
  end
  car.nextVolume = 1
  if car.lap >= self.laps then
    return "finish"
  end
  car.lap = car.lap + 1
  return "lap"
end

function RaceRules:setPlace(name, place)
  local car = self.cars[name]
  if car ~= nil and not car.finished then
    car.place = place
  end
end

function RaceRules:setWrongWay(name, wrong)
  local car = self.cars[name]
  if car ~= nil then
    car.wrongWay = wrong and not car.finished
  end
end

-- A finish as the race statistics reported it; a second report of one car
-- changes nothing.
function RaceRules:finish(name, time)
  local car = self.cars[name]
  if car == nil or car.finished then
    return false
  end
  car.finished = true
  car.time = time
  car.wrongWay = false
  self.finishOrder[#self.finishOrder + 1] = car
  car.place = #self.finishOrder
  return true
end

function RaceRules:playersFinished()
  for _, car in ipairs(self.order) do
    if car.player and not car.finished then
      return false
    end
  end
  return true
end

function RaceRules:allFinished()
  return #self.finishOrder == #self.order
end

-- Finished cars in finishing order, then the others by their last place
-- (their starting order breaks ties).
function RaceRules:results()
  local results = {}
  for i, car in ipairs(self.finishOrder) do
    results[i] = { name = car.name, player = car.player, time = car.time, finished = true }
  end
  local rest = {}
  for _, car in ipairs(self.order) do
    if not car.finished then
      rest[#rest + 1] = car
    end
  end
  ranking.sort(rest, "place")
  for _, car in ipairs(rest) do
    results[#results + 1] = { name = car.name, player = car.player, finished = false }
  end
  return results
end

return RaceRules
