-- The harbour demo level: it marks that it ran.
_G.harbourScriptRan = true
