# The default station list "Stations.txt", written and checked against the list grammar by
# make_stations.py.
tuneloft_package_part(stations
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_stations.py
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/make_stations.py @OUT@)
