function game_code_init()
  import = create_import_cached(function() return _G end, require)
  print("game system lua executed")
end
