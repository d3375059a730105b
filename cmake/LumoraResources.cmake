# Resources compiled into lumora_core: language tables, icons and the fonts the
# program draws with. Fonts come from packages (Debian and npm) unpacked at
# set-up; they are embedded here at build time and never committed.

file(GLOB LUMORA_I18N_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/i18n/*.json)
file(GLOB_RECURSE LUMORA_ICON_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/icons/*.png ${CMAKE_SOURCE_DIR}/resources/icons/*.svg)

set(_lumora_res_files)
foreach(f IN LISTS LUMORA_I18N_FILES LUMORA_ICON_FILES)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources ${f})
  set_source_files_properties(${f} PROPERTIES QT_RESOURCE_ALIAS ${rel})
  list(APPEND _lumora_res_files ${f})
endforeach()
if(_lumora_res_files)
  qt_add_resources(lumora_core "lumora_resources" PREFIX "/" FILES ${_lumora_res_files})
endif()

# Fonts: each entry is "alias|candidate paths...". The first path that exists is used.
# scripts/install-deps fetches the npm fonts into build/third_party/fonts of the
# source tree; every build tree (default, debug, sanitize, fuzz) takes them from there.
set(LUMORA_FONT_DIR ${CMAKE_SOURCE_DIR}/build/third_party/fonts)
set(_lumora_fonts
  "NotoSans-Regular.ttf|/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"
  "NotoSans-Bold.ttf|/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"
  "NotoSansArabic-Regular.ttf|/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"
  "NotoSansArabic-Bold.ttf|/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf"
  "DejaVuSansMono.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
  "DejaVuSansMono-Bold.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
  "MaterialIcons-Regular.ttf|/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf|${LUMORA_FONT_DIR}/MaterialIcons-Regular.ttf"
  "MaterialIconsOutlined-Regular.woff|${LUMORA_FONT_DIR}/MaterialIconsOutlined-Regular.woff"
  "MaterialIconsRound-Regular.woff|${LUMORA_FONT_DIR}/MaterialIconsRound-Regular.woff"
  "fa-brands-400.ttf|${LUMORA_FONT_DIR}/fa-brands-400.ttf"
  "fa-solid-900.ttf|${LUMORA_FONT_DIR}/fa-solid-900.ttf"
)
set(_lumora_font_files)
set(LUMORA_MISSING_FONTS)
foreach(entry IN LISTS _lumora_fonts)
  string(REPLACE "|" ";" parts "${entry}")
  list(POP_FRONT parts alias)
  set(found "")
  foreach(p IN LISTS parts)
    if(NOT found AND EXISTS ${p})
      set(found ${p})
    endif()
  endforeach()
  if(found)
    set_source_files_properties(${found} PROPERTIES QT_RESOURCE_ALIAS ${alias})
    list(APPEND _lumora_font_files ${found})
  else()
    list(APPEND LUMORA_MISSING_FONTS ${alias})
  endif()
endforeach()
if(LUMORA_MISSING_FONTS)
  message(WARNING "Fonts not found (run scripts/install-deps): ${LUMORA_MISSING_FONTS}")
endif()
if(_lumora_font_files)
  qt_add_resources(lumora_core "lumora_fonts" PREFIX "/fonts" FILES ${_lumora_font_files})
endif()
