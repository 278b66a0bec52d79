-- a tiny script, repeated words give the dictionaries something to find
local lap, laps = 1, 3
function onLap(car)
  lap = lap + 1
  if lap > laps then print("finish", car) else print("lap", lap, car) end
end
for i = 1, laps do onLap("car" .. i) end
