-- The rules of a virus run, apart from the engine: one car holds the bomb,
-- touching another passes it on, and the holder whose time runs out
-- explodes, which ends the round. The car with the fewest explosions after
-- the last round wins.
local ranking = require("game.ranking")

local VirusRun = class()

function VirusRun:construct(cars, rounds, bombTime)
  self.rounds = math.max(1, math.floor(rounds or 1))
  self.bombTime = bombTime or 20
  self.round = 0
  self.cars = {}
  self.order = {}
  self.holder = nil
  self.roundOver = true
  for i, car in ipairs(cars) do
    local entry = { name = car.name, player = car.player and true or false, start = i, explosions = 0, held = 0 }
    self.cars[car.name] = entry
    self.order[#self.order + 1] = entry
  end
end

-- Starts the next round with the bomb on the given car; false after the last.
function VirusRun:startRound(first)
  if self.round >= self.rounds then
    return false
  end
  self.round = self.round + 1
  self.roundOver = false
  self.holder = self.cars[first] and first or nil
  return true
end

function VirusRun:acquired(name)
  if not self.roundOver and self.cars[name] ~= nil then
    self.holder = name
  end
end

function VirusRun:released(name)
  if self.holder == name then
    self.holder = nil
  end
end

-- The holder's time left (or the time it has held the bomb, when the game
-- sets no bomb time). Answers true when that car must explode now.
function VirusRun:bombTimeUpdate(name, seconds, counting)
  if self.roundOver or name ~= self.holder then
    return false
  end
  local car = self.cars[name]
  if counting == "left" then
    car.held = self.bombTime - seconds
    return seconds <= 0
  end
  car.held = seconds
  return seconds >= self.bombTime
end

-- A car exploded: the round is over. Answers whether it was this round's end.
function VirusRun:exploded(name)
  local car = self.cars[name]
  if car == nil or self.roundOver then
    return false
  end
  car.explosions = car.explosions + 1
  self.roundOver = true
  self.holder = nil
  return true
end

function VirusRun:isOver()
  return self.roundOver and self.round >= self.rounds
end

-- Fewest explosions first; the starting order breaks ties.
function VirusRun:results()
  local sorted = {}
  for i, car in ipairs(self.order) do
    sorted[i] = car
  end
  ranking.sort(sorted, "explosions")
  local results = {}
  for i, car in ipairs(sorted) do
    results[i] = { name = car.name, player = car.player, explosions = car.explosions, finished = true }
  end
  return results
end

return VirusRun
