# The skin: "spr.txt", "spr_hi.txt" and "buttons.txt" with their sheets and masks, drawn by
# make_skin.py; enlarged views of the sheets go to skin_preview in the build tree.
tuneloft_package_part(skin
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_skin.py
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/make_skin.py @OUT@
            ${CMAKE_CURRENT_BINARY_DIR}/skin_preview)
