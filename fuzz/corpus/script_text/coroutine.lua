local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
print(coroutine.resume(co, 1))
print(coroutine.resume(co, 4))
print(os.time(), os.date("%Y"), type(io), type(debug))
