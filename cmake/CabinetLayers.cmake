# The project's layers, lowest first. A target may link only targets listed
# before it, so a lower layer can never reach a higher one's headers or
# symbols. Checked at every configure: a link upwards stops the build.
set(CABINET_LAYERS
  cabinet_base
  cabinet_bridge_core
  cabinet_origin_rules
  cabinet_origin
  cabinet_base64
  cabinet_http_request
  cabinet_downloader
  cabinet_file_service
  cabinet_share_service
  cabinet_web_view
  cabinet_web_extension
  cabinet_bridge_host
  cabinet_share_sheet
  cabinet_app
  cabinet
  cabinet-pack-icons)

function(cabinet_check_layers)
  set(failures "")
  foreach(target IN LISTS CABINET_LAYERS)
    if(NOT TARGET ${target})
      list(APPEND failures "${target} is listed as a layer but no such target exists")
      continue()
    endif()
    list(FIND CABINET_LAYERS ${target} level)
    get_target_property(type ${target} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(FIND CABINET_LAYERS "${link}" linked)
      if(linked GREATER_EQUAL level)
        list(APPEND failures "${target} links ${link}, which is not below it")
      endif()
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Layering broken (cmake/CabinetLayers.cmake):\n  ${text}")
  endif()
endfunction()
