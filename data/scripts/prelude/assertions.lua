-- Assertions for script tests: each raises an error naming the values when
-- its check fails.

function prettyFormat(t)
  local pieces = {}
  for k, v in pairs(t) do
    local shown = type(v) == "table" and "table" or tostring(v)
    table.insert(pieces, tostring(k) .. "=" .. string.format("%q", shown))
  end
  return "{" .. table.concat(pieces, ", ") .. "}"
end

local function fail(...)
  local pieces = {}
  for i = 1, select("#", ...) do
    pieces[i] = tostring((select(i, ...)))
  end
  error(table.concat(pieces), 3)
end

function assertEquals(expected, actual)
  if not (expected == actual) then fail(expected, " != ", actual) end
end

function assertNotEquals(expected, actual)
  if not (expected ~= actual) then fail(expected, " == ", actual) end
end

function assertTrue(actual)
  if actual ~= true then fail(actual, " not true") end
end

function assertFalse(actual)
  if actual ~= false then fail(actual, " not false") end
end

function assertNil(actual)
  if actual ~= nil then fail(actual, " not nil") end
end

function assertNotNil(actual)
  if actual == nil then fail(actual, " is nil") end
end

function assertLess(expected, actual)
  if not (expected > actual) then fail(actual, " not less than ", expected) end
end

function assertStringContains(what, where)
  if not string.find(what, where) then fail(string.format("%q doesn't contain %q", what, where)) end
end

local function shallowEqual(a, b)
  for k, v in pairs(a) do
    if b[k] ~= v then return false end
  end
  for k, v in pairs(b) do
    if a[k] ~= v then return false end
  end
  return true
end

local function deepEqual(a, b)
  for k, v in pairs(a) do
    local w = b[k]
    if type(v) == "table" then
      if type(w) ~= "table" or not deepEqual(v, w) then return false end
    elseif w ~= v then
      return false
    end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

function assertTablesEqual(expected, actual)
  if not shallowEqual(expected, actual) then fail(prettyFormat(expected), " != ", prettyFormat(actual)) end
end

function assertTablesValuesEqual(expected, actual)
  if not deepEqual(expected, actual) then fail(prettyFormat(expected), " != ", prettyFormat(actual)) end
end

function assertTablesValuesNotEqual(expected, actual)
  if deepEqual(expected, actual) then fail(prettyFormat(expected), " == ", prettyFormat(actual)) end
end

function assertAlmostEquals(expected, actual, deviation)
  if not (expected - deviation <= actual and actual <= expected + deviation) then
    fail(math.abs(expected - actual), " > ", deviation, "(expected=", expected, ", actual=", actual, ")")
  end
end

function assertNotAlmostEquals(expected, actual, deviation)
  if expected - deviation <= actual and actual <= expected + deviation then
    fail(math.abs(expected - actual), " <= ", deviation)
  end
end

local function distance(a, b)
  local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
  return math.sqrt(dx * dx + dy * dy + dz * dz)
end

function assertR3dVAlmostEquals(expected, actual, deviation)
  local d = distance(expected, actual)
  if not (d <= deviation) then fail(d, " not less than ", deviation) end
end

function assertR3dVNotAlmostEquals(expected, actual, deviation)
  assertLess(distance(expected, actual), deviation)
end
