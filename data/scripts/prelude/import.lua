-- Modules come from the file tree through the engine's searcher. A module
-- started with loadAndImport runs in an environment of its own (its name,
-- its package and the globals behind them) and is what it returns, else its
-- plain table _this_, else that environment.

local pendingEnvironment = nil

local function packageOf(env, name, chunk)
  setfenv(chunk, env)
  local result = chunk(name)
  if result ~= nil then
    return result
  end
  local this = rawget(env, "_this_")
  if this == nil then
    return env
  end
  if getmetatable(this) ~= nil then
    error("module " .. name .. ": the _this_ subtable must not have a metatable", 0)
  end
  return setmetatable(this, { __index = env })
end

local function importSearcher(name)
  -- Taken before the search, so that a failed one leaves nothing pending.
  local env = pendingEnvironment
  pendingEnvironment = nil
  local chunk = lua_module_fsAsyncLoader(name)
  if env ~= nil and type(chunk) == "function" then
    return function()
      return packageOf(env, name, chunk)
    end
  end
  return chunk
end

package.loaders = { package.loaders[1], importSearcher }

function loadAndImport(name)
  package.loaded[name] = nil
  local prefix = string.match(name, "^(.*)%.[^.]*$") or ""
  pendingEnvironment = setmetatable({ _NAME = name, _PACKAGE = prefix }, { __index = _G })
  local result = require(name)
  pendingEnvironment = nil
  return result
end

function importto(name, target)
  local result = package.loaded[name]
  if result == nil then
    result = loadAndImport(name)
  end
  if type(result) ~= "table" then
    error("import of " .. name .. " gave a " .. type(result) .. ", not a table", 2)
  end
  local parts = string.split(name, "%.")
  local node = target
  for i = 1, #parts - 1 do
    local child = rawget(node, parts[i])
    if child == nil then
      child = {}
      rawset(node, parts[i], child)
    end
    node = child
  end
  rawset(node, parts[#parts], result)
  return result
end

function import(name)
  return importto(name, getfenv(2))
end

function importfrom(prefix)
  if string.sub(prefix, 1, 1) == "." then
    local package = getfenv(2)._PACKAGE or ""
    prefix = package == "" and string.sub(prefix, 2) or package .. prefix
  end
  if string.sub(prefix, -1) ~= "." then
    prefix = prefix .. "."
  end
  return function(name)
    local env = getfenv(2)
    local result = importto(prefix .. name, env)
    rawset(env, name, result)
    return result
  end
end

function create_import_cached()
  if printError then
    printError("create_import_cached is obsolete: call import directly and delete the create_import_cached call")
  end
  return import
end
