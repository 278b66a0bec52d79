-- Classes: a class is the metatable of its instances and finds what it
-- lacks in its base. Calling a class makes an instance and runs its construct.

function __class_metatable_call(class, ...)
  local object = setmetatable({}, class)
  if object.construct then
    object:construct(...)
  end
  return object
end

function __class_createMetatable(base)
  local metatable = { __call = __class_metatable_call }
  if base ~= nil then
    metatable.__index = base
  end
  return metatable
end

function class(base)
  local c = {}
  c.__index = c
  return setmetatable(c, __class_createMetatable(base))
end
