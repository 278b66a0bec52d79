local ok, e = pcall(string.rep, "x", 2^31)
local f = loadstring("return 1")
return ok, e, f and f(), loadfile("prelude/class.lua")
