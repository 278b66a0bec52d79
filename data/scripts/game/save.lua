-- The player's settings and best times in the save block: written after a
-- change, read once at the first menu of a run.
local save = {}

local KIND = "brakkon.save"
local VERSION = 1

local function saver()
  return game.SaverLoader.instance()
end

-- What the save block keeps of the flow state.
function save.pick(state)
  return { kind = KIND, version = VERSION, volumes = state.volumes, bestTimes = state.bestTimes }
end

function save.write(state, memory)
  local writer = CompactBinaryDataWriter(memory)
  Saver(save.pick(state)):dump(writer)
end

-- Copies the block's settings into the state; false when the block holds none.
function save.read(state, memory)
  local reader = pickle.DataReader.new_local(memory)
  local ok, value = pcall(pickle_load, reader)
  if not ok or type(value) ~= "table" or value.kind ~= KIND or value.version ~= VERSION then
    return false
  end
  if type(value.volumes) == "table" then
    for key, volume in pairs(value.volumes) do
      if type(volume) == "number" then
        state.volumes[key] = math.min(1, math.max(0, volume))
      end
    end
  end
  if type(value.bestTimes) == "table" then
    for level, time in pairs(value.bestTimes) do
      if type(time) == "number" then
        state.bestTimes[level] = time
      end
    end
  end
  return true
end

-- Writes the block and starts the save; onDataSavingFinished tells the end.
function save.store(state)
  local s = saver()
  if s == nil then
    return false
  end
  s:clear()
  local ok, message = pcall(save.write, state, s:lockMemory())
  s:unlockMemory()
  if not ok then
    logMessage(vel.MSG_ERROR, "the settings do not fit the save block: " .. tostring(message))
    return false
  end
  return s:save("", "", "", false)
end

-- Starts reading the save; onDataLoadingFinished calls save.loaded.
function save.load()
  local s = saver()
  return s ~= nil and s:load()
end

function save.loaded(state, succeeded)
  local s = saver()
  if not succeeded or s == nil then
    return false
  end
  local ok = save.read(state, s:lockMemory())
  s:unlockMemory()
  return ok
end

-- The volumes of the state, set on the sound manager.
function save.applyVolumes(state)
  game_sound.setSfxVolume(state.volumes.sfx)
  game_sound.setMusicVolume(state.volumes.music)
  game_sound.setEngineVolume(state.volumes.engine)
end

return save
