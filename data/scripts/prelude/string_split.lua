-- Splits a text at each match of the separator pattern; the separator
-- counts as one character.

function string.split(text, separator)
  local pieces = {}
  local start = 1
  while true do
    local first = string.find(text, separator, start)
    if first == nil then
      break
    end
    table.insert(pieces, string.sub(text, start, first - 1))
    start = first + 1
  end
  table.insert(pieces, string.sub(text, start))
  return pieces
end
