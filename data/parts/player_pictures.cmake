# The player's pictures: the play icons ("play_icons.png", "play_icons_m.png"), the default album art
# ("logo_mini.pcx"), the speaker ("repro.pcx", "repro_a.pcx") and the mini player's program icon
# ("Icon_tlf.png", "Icon_tlf_m.png"), drawn by make_player_pictures.py with the skin's pens.
tuneloft_package_part(player_pictures
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_player_pictures.py ${CMAKE_CURRENT_SOURCE_DIR}/make_pictures.py
            ${CMAKE_CURRENT_SOURCE_DIR}/make_skin.py
    COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_SOURCE_DIR}/make_player_pictures.py @OUT@)
