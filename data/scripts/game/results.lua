-- The results of a finished race or virus run: the lines the menu shows, the
-- best times kept, and the achievements they earn.
local results = {}

local function seconds(time)
  return string.format("%d:%05.2f", math.floor(time / 60), time - 60 * math.floor(time / 60))
end

-- One text line per result, in order.
function results.lines(list, mode)
  local lines = {}
  for i, entry in ipairs(list) do
    local text
    if mode == "virus" then
      text = string.format("%d. %s  %d", i, entry.name, entry.explosions or 0)
    elseif entry.finished and entry.time then
      text = string.format("%d. %s  %s", i, entry.name, seconds(entry.time))
    else
      text = string.format("%d. %s  --", i, entry.name)
    end
    lines[i] = text
  end
  return lines
end

-- The players' best finishing time on the level goes into the state; answers
-- whether it is a new best.
function results.keepBest(state, level, list)
  local best = state.bestTimes[level]
  local improved = false
  for _, entry in ipairs(list) do
    if entry.player and entry.finished and entry.time and (best == nil or entry.time < best) then
      best = entry.time
      improved = true
    end
  end
  state.bestTimes[level] = best
  return improved
end

-- Achievements by number: the first finished race, a win, a virus run
-- survived without an explosion.
results.TROPHY_FIRST_FINISH = 1
results.TROPHY_WIN = 2
results.TROPHY_CLEAN_VIRUS_RUN = 3

function results.earned(list, mode)
  local earned = {}
  for i, entry in ipairs(list) do
    if entry.player then
      if mode == "virus" then
        if (entry.explosions or 0) == 0 then
          earned[#earned + 1] = results.TROPHY_CLEAN_VIRUS_RUN
        end
      elseif entry.finished then
        earned[#earned + 1] = results.TROPHY_FIRST_FINISH
        if i == 1 then
          earned[#earned + 1] = results.TROPHY_WIN
        end
      end
    end
  end
  return earned
end

function results.unlock(earned)
  local trophies = np.trophy.Manager.instance()
  if trophies == nil then
    return
  end
  for _, id in ipairs(earned) do
    if not trophies:isTrophyUnlocked(id) then
      trophies:unlockTrophy(id)
    end
  end
end

return results
