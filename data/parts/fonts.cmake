# The five font pictures, rendered from DejaVu Sans with FreeType; previews go beside the staging
# folder (it is packed whole).
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_executable(make_font_sheets ${CMAKE_CURRENT_SOURCE_DIR}/font_sheets/make_font_sheets.cpp)
target_link_libraries(make_font_sheets PRIVATE PkgConfig::FREETYPE PkgConfig::PNG)
tuneloft_build_tool(make_font_sheets)
set(font_previews ${CMAKE_CURRENT_BINARY_DIR}/font_previews)
file(MAKE_DIRECTORY ${font_previews})
tuneloft_package_part(fonts
    DEPENDS make_font_sheets
    COMMAND $<TARGET_FILE:make_font_sheets> /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf @OUT@
            ${font_previews})
