-- The level's cars by name. Every event pushes a fresh handle of a car, and
-- handles do not compare equal, so a car in an event is told by its place
-- in the world: no two cars stand in one spot.
local cars = {}

-- The named cars that the level holds, with handles kept for the race.
function cars.find(names)
  local list = {}
  for _, name in ipairs(names) do
    local vehicle = game.getVehicle(name)
    if vehicle ~= nil then
      list[#list + 1] = { name = name, vehicle = vehicle, player = not vehicle:aiControlled() }
    end
  end
  return list
end

local here = math.Vector4.new_local()
local there = math.Vector4.new_local()
local forward = math.Vector4.new_local()

-- The name of the car the handle stands for, or nil.
function cars.identify(list, handle)
  if handle == nil then
    return nil
  end
  handle:getPositionLua(here, forward)
  for _, car in ipairs(list) do
    car.vehicle:getPositionLua(there, forward)
    if there.x == here.x and there.y == here.y and there.z == here.z then
      return car.name
    end
  end
  return nil
end

function cars.byName(list, name)
  for _, car in ipairs(list) do
    if car.name == name then
      return car
    end
  end
  return nil
end

-- Each car on its start marker: "start_1" for the first, and so on.
function cars.placeOnStart(list, prefix)
  for i, car in ipairs(list) do
    car.vehicle:placeOnMarker((prefix or "start_") .. i)
    car.vehicle:setBoostTime(1.0)
  end
end

-- Headless runs: every car the players would drive gets a computer driver
-- tuned like the first computer car's.
function cars.autodrive(list)
  local model = nil
  for _, car in ipairs(list) do
    if not car.player then
      model = car
      break
    end
  end
  if model == nil then
    logMessage(vel.MSG_WARNING, "-autodrive: the level has no computer car to copy a driver from")
    return
  end
  for _, car in ipairs(list) do
    if car.player then
      game.setComputerDriver(car.vehicle, model.vehicle)
      car.player = false
    end
  end
end

function cars.players(list)
  local players = {}
  for _, car in ipairs(list) do
    if car.player then
      players[#players + 1] = car
    end
  end
  return players
end

return cars
