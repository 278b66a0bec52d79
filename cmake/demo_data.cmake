# The demo data set: what the tools make of data/ at build time, laid out in
# the game's install tree (VEL_GAME_DIR) beside the program, whose folder is
# the start-up's root. Each archive and each file at the top is a target of
# its own over its sources and its tool, so that a change rebuilds only what
# it touches. The loose folders the archives are packed from stay beside them;
# the game mounts the archives first.
#   geometry.ga  the shared geometry (meshc)
#   scripts.ga   the script core's prelude and the game scripts
#   dswf.ga      the menus' movies, the race's trophy notice and the loading
#                screen's movie (moviec)
#   menu.ga      scenes/menu/menu.sbf: the menus' widget prototypes (widgetc)
#   scenes.ga    the levels (levelc) with their cars (carc) and navigation
#                (navbuild), and the cars' own scenes
#   common.ga    the loading screen's lscreen.sbf with its "Sign" widget and
#                the shared effects effects.sbf (sbfpack), the demo font (fontbake)
#   Textures.ga  the demo car's picture (texconv)
#   config.orn and language/<language>/common.tbl (mktbl, tools/stringtable)
#   at the top; media/sound.prj, media/sound.bnk and media/sound/ (sndproject).
set(game_dir ${VEL_GAME_DIR})
set(data_dir ${PROJECT_SOURCE_DIR}/data)
# The made-data folder, where the tools' sections wait for sbfpack.
set(made_dir ${PROJECT_BINARY_DIR}/data)

# The configuration script at the root of the tree.
add_custom_command(OUTPUT ${game_dir}/config.orn
  COMMAND ${CMAKE_COMMAND} -E copy ${data_dir}/config.orn ${game_dir}/config.orn
  DEPENDS ${data_dir}/config.orn
  COMMENT "Copying the game's configuration script"
  VERBATIM)
add_custom_target(demo_config ALL DEPENDS ${game_dir}/config.orn)

# The path profiles of the levels' computer drivers and their respawn
# profiles: data/levels/LEVEL/NAME.line becomes levels/LEVEL/NAME.profile in
# the made-data folder.
file(GLOB centre_lines CONFIGURE_DEPENDS ${data_dir}/levels/*/*.line)
set(path_profiles)
foreach(line IN LISTS centre_lines)
  get_filename_component(folder ${line} DIRECTORY)
  get_filename_component(level ${folder} NAME)
  get_filename_component(name ${line} NAME_WE)
  set(out ${made_dir}/levels/${level}/${name}.profile)
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:pathprof> ${line} ${out}
    DEPENDS pathprof ${line}
    COMMENT "Making the path profile ${level}/${name}"
    VERBATIM)
  list(APPEND path_profiles ${out})
endforeach()

# The demo level's seven cars, copies of the demo car named as the level's
# script drives them: the players' two with the car's own input controller,
# five computer drivers with the controller of data/levels/demo/ai.gsf on the
# level's path profile. Each is made in cars/NAME of the made-data folder,
# its pictures beside the game in scenes/cars/NAME.
set(demo_car ${data_dir}/cars/demo/car.gsf)
file(GLOB demo_car_inputs CONFIGURE_DEPENDS ${data_dir}/cars/demo/*)
set(demo_level_cars)
foreach(car player player2 ai_1 ai_2 ai_3 ai_4 ai_5)
  set(controller)
  set(controller_inputs)
  if(car MATCHES "^ai_")
    set(controller --controller ${data_dir}/levels/demo/ai.gsf --data ${made_dir})
    set(controller_inputs ${data_dir}/levels/demo/ai.gsf ${made_dir}/levels/demo/demo.profile)
  endif()
  set(out ${made_dir}/cars/${car})
  add_custom_command(OUTPUT ${out}/${car}.txt
    COMMAND $<TARGET_FILE:carc> --name ${car} ${controller} ${demo_car} ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/scenes/cars/${car}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${out}/pixels ${game_dir}/scenes/cars/${car}
    DEPENDS carc ${demo_car_inputs} ${controller_inputs}
    COMMENT "Compiling the demo level's car ${car}"
    VERBATIM)
  list(APPEND demo_level_cars ${out}/${car}.txt)
endforeach()

# The scenes with manifests of their own, data/scenes/NAME/NAME.txt, packed
# into scenes/NAME/NAME.sbf with what the tools made: the menu's widget
# sections; the demo level's level, cars, path profile and navigation.
set(scene_inputs_menu ${made_dir}/menu/MainMenu.widget ${made_dir}/menu/OptionsMenu.widget ${made_dir}/menu/Hud.widget)
set(scene_inputs_demo ${made_dir}/levels/demo/demo.txt ${demo_level_cars} ${made_dir}/levels/demo/demo.profile
  ${made_dir}/navigation/demo.navmesh)
file(GLOB scene_manifests CONFIGURE_DEPENDS ${data_dir}/scenes/*/*.txt)
set(demo_scenes)
foreach(manifest IN LISTS scene_manifests)
  get_filename_component(name ${manifest} NAME_WE)
  get_filename_component(folder ${manifest} DIRECTORY)
  file(GLOB manifest_inputs CONFIGURE_DEPENDS ${folder}/*)
  set(out ${game_dir}/scenes/${name}/${name}.sbf)
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:sbfpack> --data ${made_dir} ${manifest} ${out}
    DEPENDS sbfpack ${manifest_inputs} ${scene_inputs_${name}}
    COMMENT "Packing the scene ${name}"
    VERBATIM)
  list(APPEND demo_scenes ${out})
endforeach()

# The scripts: the prelude and the game's, and the levels' own, which levelc
# puts beside them.
file(GLOB_RECURSE script_files CONFIGURE_DEPENDS ${data_dir}/scripts/*)
set(scripts_stamp ${PROJECT_BINARY_DIR}/demo/scripts.stamp)
add_custom_command(OUTPUT ${scripts_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${data_dir}/scripts ${game_dir}/scripts
  COMMAND ${CMAKE_COMMAND} -E touch ${scripts_stamp}
  DEPENDS ${script_files}
  COMMENT "Copying the scripts beside the game"
  VERBATIM)

# The geometry the levels share, which the level keeps loaded.
set(shared_geometry ${game_dir}/geometry/mediterranean.geom)
add_custom_command(OUTPUT ${shared_geometry}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/geometry
  COMMAND $<TARGET_FILE:meshc> --optimise --geometry ${data_dir}/geometry/mediterranean.obj ${shared_geometry}
    geometry/mediterranean.geom
  DEPENDS meshc ${data_dir}/geometry/mediterranean.obj ${data_dir}/geometry/mediterranean.mtl
  COMMENT "Building the shared geometry"
  VERBATIM)

# The menus' movies, data/menu/NAME.movie as "/dswf/NAME.dswf" of the tree.
file(GLOB menu_movie_sources CONFIGURE_DEPENDS ${data_dir}/menu/*.movie)
set(menu_movie)
foreach(source IN LISTS menu_movie_sources)
  get_filename_component(name ${source} NAME_WE)
  set(out ${game_dir}/dswf/${name}.dswf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/dswf
    COMMAND $<TARGET_FILE:moviec> ${source} ${out}
    DEPENDS moviec ${source}
    COMMENT "Compiling the movie ${name}"
    VERBATIM)
  list(APPEND menu_movie ${out})
endforeach()

# The sound project and bank in media/, the sounds in media/sound/, from
# what sndproject wrote (tools/soundproject): the sound engine reads the
# level set-up's "/sound.prj" and "/sound.bnk" against its base path
# "/media/", and the sound device opens the sounds under "/media/sound/".
set(sound_made ${PROJECT_BINARY_DIR}/demo/media)
set(sound_outputs ${game_dir}/media/sound.prj ${game_dir}/media/sound.bnk)
# Earlier trees held a second copy at the top, which nothing reads.
add_custom_command(OUTPUT ${sound_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${game_dir}/sound.prj ${game_dir}/sound.bnk
  COMMAND ${CMAKE_COMMAND} -E make_directory ${game_dir}/media
  COMMAND ${CMAKE_COMMAND} -E copy ${sound_made}/sound.prj ${sound_made}/sound.bnk ${game_dir}/media
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${sound_made}/sound ${game_dir}/media/sound
  DEPENDS ${sound_made}/sound.prj ${sound_made}/sound.bnk
  COMMENT "Copying the sound data beside the game"
  VERBATIM)

# The demo car's picture, the pictograms' "/Textures/demo.tex".
set(textures_tree ${PROJECT_BINARY_DIR}/demo/Textures)
add_custom_command(OUTPUT ${textures_tree}/demo.tex ${textures_tree}/demo
  COMMAND ${CMAKE_COMMAND} -E make_directory ${textures_tree}
  COMMAND $<TARGET_FILE:texconv> --name Textures/demo --scene ${textures_tree}/demo.tex --data ${textures_tree}/demo
    ${data_dir}/cars/demo/trace_diffuse.tga
  DEPENDS texconv ${data_dir}/cars/demo/trace_diffuse.tga
  COMMENT "Converting the demo car's picture"
  VERBATIM)

# The effects the levels' cars share, common/effects.sbf, from data/common/:
# every race map asks the common data loader for it.
file(GLOB common_sources CONFIGURE_DEPENDS ${data_dir}/common/*)
set(common_effects ${game_dir}/common/effects.sbf)
add_custom_command(OUTPUT ${common_effects}
  COMMAND $<TARGET_FILE:sbfpack> ${data_dir}/common/effects.txt ${common_effects}
  DEPENDS sbfpack ${common_sources}
  COMMENT "Packing the shared effects"
  VERBATIM)

# What levelc makes of each level, data/levels/NAME/level.txt.
file(GLOB level_texts CONFIGURE_DEPENDS ${data_dir}/levels/*/level.txt)
set(level_outputs)
foreach(text IN LISTS level_texts)
  get_filename_component(folder ${text} DIRECTORY)
  get_filename_component(name ${folder} NAME)
  list(APPEND level_outputs ${made_dir}/levels/${name}/${name}.txt)
endforeach()

# The loading screen's scene, common/lscreen.sbf, from data/common/lscreen.txt
# with the "Sign" widget section widgetc made. After the levels, which once
# wrote a scene of the same name.
set(loading_screen ${game_dir}/common/lscreen.sbf)
add_custom_command(OUTPUT ${loading_screen}
  COMMAND $<TARGET_FILE:sbfpack> --data ${made_dir} ${data_dir}/common/lscreen.txt ${loading_screen}
  DEPENDS sbfpack ${data_dir}/common/lscreen.txt ${made_dir}/menu/Sign.widget ${level_outputs}
  COMMENT "Packing the loading screen's scene"
  VERBATIM)

# The menu's archive holds the menu scene alone, as "menu/menu.sbf" under
# "/scenes/", where it answers before scenes.ga.
set(menu_tree ${PROJECT_BINARY_DIR}/demo/menu)
add_custom_command(OUTPUT ${menu_tree}/menu/menu.sbf
  COMMAND ${CMAKE_COMMAND} -E copy ${game_dir}/scenes/menu/menu.sbf ${menu_tree}/menu/menu.sbf
  DEPENDS ${game_dir}/scenes/menu/menu.sbf
  VERBATIM)

add_custom_target(demo_levels ALL DEPENDS ${demo_scenes} ${scripts_stamp} ${sound_outputs} ${shared_geometry}
  ${menu_movie} ${common_effects} ${loading_screen})
add_dependencies(demo_levels demo_sound levels cars navigation_sections widget_sections demo_config language_tables
  demo_font)

# The archives, each packed again when what goes into it changes.
function(demo_archive name folder)
  set(out ${game_dir}/${name}.ga)
  add_custom_command(OUTPUT ${out}
    COMMAND $<TARGET_FILE:gapack> --decoder rle ${folder} ${out}
    DEPENDS gapack ${ARGN}
    COMMENT "Packing ${name}.ga"
    VERBATIM)
  set(demo_archive_files ${demo_archive_files} ${out} PARENT_SCOPE)
endfunction()
file(GLOB car_setups CONFIGURE_DEPENDS ${data_dir}/cars/*/car.gsf)
set(car_scenes)
foreach(setup IN LISTS car_setups)
  get_filename_component(folder ${setup} DIRECTORY)
  get_filename_component(name ${folder} NAME)
  list(APPEND car_scenes ${game_dir}/scenes/cars/${name}/${name}.sbf)
endforeach()
set(demo_archive_files)
demo_archive(scenes ${game_dir}/scenes ${demo_scenes} ${level_outputs} ${car_scenes} ${demo_level_cars})
demo_archive(menu ${menu_tree} ${menu_tree}/menu/menu.sbf)
demo_archive(geometry ${game_dir}/geometry ${shared_geometry})
demo_archive(scripts ${game_dir}/scripts ${scripts_stamp} ${level_outputs})
demo_archive(dswf ${game_dir}/dswf ${menu_movie})
demo_archive(common ${game_dir}/common ${level_outputs} ${common_effects} ${loading_screen} ${game_dir}/common/fonts/hud.sbf
  ${game_dir}/common/fonts/hud.tex)
demo_archive(Textures ${textures_tree} ${textures_tree}/demo.tex ${textures_tree}/demo)
add_custom_target(demo_archives ALL DEPENDS ${demo_archive_files})
add_dependencies(demo_archives demo_levels)
add_dependencies(brakkon2 demo_levels demo_archives)
