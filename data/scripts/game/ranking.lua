-- Orders entries by a number, lower first; the starting order breaks ties.
local ranking = {}

function ranking.sort(entries, key)
  table.sort(entries, function(a, b)
    if a[key] ~= b[key] then
      return a[key] < b[key]
    end
    return a.start < b.start
  end)
  return entries
end

return ranking
