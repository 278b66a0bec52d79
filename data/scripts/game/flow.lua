-- What the game flow carries from one level to the next. Every level load
-- restarts the scripts, so the state is pickled into the storage block before
-- a map is requested and read back by the next level's script.
local loadingScreen = require("game.loading_screen")

local flow = {}

flow.MODE_RACE = "race"
flow.MODE_VIRUS = "virus"
flow.MODE_SPLIT = "split"

-- Marks a block this module wrote: a cleared or foreign block reads as none.
local KIND = "brakkon.flow"
local VERSION = 1

local function commandLine()
  local app = vel.App
  return app and app:getCommandLine()
end

-- The number after `option` on the command line when `valid` takes it; a
-- value it refuses is reported once with `wanted` and the default stands.
local function numberFromCommandLine(option, default, valid, wanted, unit)
  local line = commandLine()
  local text = line and line:FindNextArg(option)
  if text == nil then
    return default
  end
  local value = tonumber(text)
  if value == nil or not valid(value) then
    logMessage(vel.MSG_WARNING, option .. " takes " .. wanted .. ", not " .. text .. ": " .. unit .. " " .. default)
    return default
  end
  return value
end

-- "-mode race|virus|split" picks the first level's mode, for a race started
-- straight from the command line.
local function modeFromCommandLine()
  local line = commandLine()
  local mode = line and line:FindNextArg("-mode")
  if mode == flow.MODE_VIRUS or mode == flow.MODE_SPLIT then
    return mode
  end
  return flow.MODE_RACE
end

flow.LAPS = 3
flow.MAX_LAPS = 99

-- "-laps N" sets the laps of that race; anything but a whole number from 1
-- to MAX_LAPS is reported and the default stands.
local function lapsFromCommandLine()
  return numberFromCommandLine("-laps", flow.LAPS, function(laps)
    return laps >= 1 and laps <= flow.MAX_LAPS and laps == math.floor(laps)
  end, "a whole number from 1 to " .. flow.MAX_LAPS, "the race's laps are")
end

-- Read once a level: a bad value is reported once.
local commandLineLaps = nil

function flow.defaults()
  local mode = modeFromCommandLine()
  commandLineLaps = commandLineLaps or lapsFromCommandLine()
  return {
    kind = KIND,
    version = VERSION,
    mode = mode,
    level = "demo",
    car = "",
    players = mode == flow.MODE_SPLIT and 2 or 1,
    laps = commandLineLaps,
    volumes = { sfx = 1.0, music = 0.8, engine = 1.0 },
    bestTimes = {},
    results = nil,
    -- The game time a headless run has taken so far, over every level.
    autodriveTime = 0,
    -- Set once the first menu has read the save block.
    settingsLoaded = false,
  }
end

-- The state as the pickle format holds it: a table of tables, numbers,
-- strings and booleans, nothing else.
function flow.write(state, memory)
  local writer = CompactBinaryDataWriter(memory)
  Saver(state):dump(writer)
  return writer:getSizeWritten()
end

-- The state in the block, or nil when the block holds none (cleared, written
-- by something else, or damaged).
function flow.read(memory)
  local reader = pickle.DataReader.new_local(memory)
  local ok, value = pcall(pickle_load, reader)
  if not ok or type(value) ~= "table" or value.kind ~= KIND or value.version ~= VERSION then
    return nil
  end
  return value
end

local function storage()
  return game.Storage.instance()
end

function flow.store(state)
  local block = storage()
  if block == nil then
    return false
  end
  block:clear()
  local ok, message = pcall(flow.write, state, block:memory())
  if not ok then
    logMessage(vel.MSG_ERROR, "the flow state does not fit the storage block: " .. tostring(message))
    block:clear()
  end
  return ok
end

-- The state the previous level stored, else the defaults.
function flow.restore()
  local block = storage()
  local state = block and flow.read(block:memory())
  if state == nil then
    return flow.defaults()
  end
  local defaults = flow.defaults()
  for key, value in pairs(defaults) do
    if state[key] == nil then
      state[key] = value
    end
  end
  return state
end

-- Stores the state and asks the loader for the level; the scripts restart
-- with the new level. The loading screen shows until the new level hides it.
function flow.goTo(state, level)
  flow.store(state)
  local loader = orn.LOADER.Instance()
  if loader == nil then
    logMessage(vel.MSG_ERROR, "no level loader to load " .. tostring(level))
    return false
  end
  local requested = loader:LoadMap(level)
  if requested then
    loadingScreen.show()
  end
  return requested
end

-- Whether the program runs headless with every car driven by the computer.
-- Asked every frame; the command line is searched once a level.
local autodrive = nil

function flow.autodrive()
  if autodrive == nil then
    local line = commandLine()
    autodrive = line ~= nil and line:FindArg("-autodrive")
  end
  return autodrive
end

-- A headless run ends at the menu after its race; one that has not got there
-- within its time limit (AUTODRIVE_TIME_LIMIT seconds of game time, or those
-- of "-timelimit S") ends with AUTODRIVE_FAILED, so a race that cannot finish
-- fails instead of running on.
flow.AUTODRIVE_TIME_LIMIT = 300
flow.AUTODRIVE_FAILED = 3

function flow.autodriveTimeLimit()
  return numberFromCommandLine("-timelimit", flow.AUTODRIVE_TIME_LIMIT, function(limit)
    return limit > 0 and limit < math.huge
  end, "a number of seconds above 0", "the limit in seconds is")
end

-- Read once a level: a bad value is reported once.
local timeLimit = nil

-- Counts a frame of a headless run against its limit.
function flow.autodriveTick(state, elapsed)
  if not flow.autodrive() then
    return
  end
  state.autodriveTime = (state.autodriveTime or 0) + elapsed
  timeLimit = timeLimit or flow.autodriveTimeLimit()
  if state.autodriveTime <= timeLimit then
    return
  end
  logMessage(vel.MSG_ERROR, string.format("-autodrive: the run has not reached the menu after its race within %g s",
    timeLimit))
  vel.App:Exit(flow.AUTODRIVE_FAILED)
end

return flow
