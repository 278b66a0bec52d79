-- Flags combined bit by bit, and rectangles filled in one call.
function Flag(...)
  local value = 0
  for i = 1, select("#", ...) do
    value = bitops.OR(value, (select(i, ...)))
  end
  return value
end

function Rect(x1, y1, x2, y2)
  local rect = r3dRECT:new_local()
  rect.x1, rect.y1, rect.x2, rect.y2 = x1, y1, x2, y2
  return rect
end
