-- The scripts' timer: a native frame tick whose OnTimer calls the object's
-- OnTimer method through a messenger.
ornp.HDL_TIMER = class(EventsHandler)

function ornp.HDL_TIMER:construct(order)
  rawset(self, "this", ornp.luawrap.HDL_TIMER.new_local(order))
  EventsHandler.construct(self, self.this, { "OnTimer" })
end
