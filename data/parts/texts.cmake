# The English language file "lang/english.txt" and the header of text ids, both from data/texts.txt.
set(TUNELOFT_TEXT_IDS_HEADER ${TUNELOFT_GENERATED_DIR}/text_ids.h)
tuneloft_package_part(texts
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/texts.txt ${CMAKE_CURRENT_SOURCE_DIR}/make_texts.py
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/make_texts.py ${CMAKE_CURRENT_SOURCE_DIR}/texts.txt
            @OUT@ ${TUNELOFT_TEXT_IDS_HEADER}
    BYPRODUCTS ${TUNELOFT_TEXT_IDS_HEADER})
if(TARGET ui)
    add_dependencies(ui data_part_texts)
endif()
if(TARGET tuneloft)
    add_dependencies(tuneloft data_part_texts)
endif()
