# The watched channels were once chosen when building; the programs read them at their start now,
# from the environment or signal-reader.env. A build still given one says so in one line and
# forgets it, so that the line comes once and no old value lingers in the cache.
function(retire_channel_build_settings)
  set(given)
  foreach(name CHANNELS CHANNEL_ID CHANNEL_NAME)
    # Read as a variable, so that CMake counts one given on the command line as used.
    if(NOT "${${name}}" STREQUAL "")
      list(APPEND given ${name})
    endif()
    unset(${name} CACHE)
  endforeach()
  if(given)
    list(JOIN given " and " names)
    message(NOTICE "${names}: the channels are no build setting any more; set them in signal-reader.env or the environment, where "
                   "signal-reader, signal-chats and signal-replay read them at their start")
  endif()
endfunction()
