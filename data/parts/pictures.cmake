# The pictures of the sleep timer ("sleep.jpg", "sleep_m.jpg") and of the About screen
# ("logo.jpg"), drawn by make_pictures.py.
tuneloft_package_part(pictures
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_pictures.py
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/make_pictures.py @OUT@)
