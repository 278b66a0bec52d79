-- What the game flow carries from one level to the next. Every level load
-- restarts the scripts, so the state is pickled into the storage block before
-- a map is requested and read back by the next level's script.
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

function flow.defaults()
  local mode = modeFromCommandLine()
  return {
    kind = KIND,
    version = VERSION,
    mode = mode,
    level = "demo",
    car = "",
    players = mode == flow.MODE_SPLIT and 2 or 1,
    laps = 3,
    volumes = { sfx = 1.0, music = 0.8, engine = 1.0 },
    bestTimes = {},
    results = nil,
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
-- with the new level.
function flow.goTo(state, level)
  flow.store(state)
  local loader = orn.LOADER.Instance()
  if loader == nil then
    logMessage(vel.MSG_ERROR, "no level loader to load " .. tostring(level))
    return false
  end
  return loader:LoadMap(level)
end

-- Whether the program runs headless with every car driven by the computer.
function flow.autodrive()
  local line = commandLine()
  return line ~= nil and line:FindArg("-autodrive")
end

return flow
